/*
 * Plays three program starts within one process: the first claims the key, and the later ones are
 * refused and pass their file to it through the activated signal.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUuid>

#include "app/single_instance.h"
#include "tests/support/support.h"

#include "tests/app/await.h"

namespace vexil::app {
namespace {

using test::Await;

TEST(SingleInstance, SecondStartHandsAnExistingFileToTheFirst) {
  vexil::test::TempDir dir;
  vexil::test::WriteText(dir / "PROG.B60", "10 END");
  const QString file = QString::fromStdString((dir / "PROG.B60").string());
  // A random key keeps the test apart from other runs on the same machine.
  const QString key = "vexil-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);

  SingleInstance first(key);
  ASSERT_TRUE(first.Claim(QString()));
  QStringList got;
  QObject::connect(&first, &SingleInstance::activated, [&](const QString& f) { got << f; });

  SingleInstance second(key);
  EXPECT_FALSE(second.Claim(file));
  ASSERT_TRUE(Await([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0], file);

  SingleInstance third(key);
  // The path names no existing file, so the first instance is activated with an empty name
  // instead.
  EXPECT_FALSE(third.Claim(QString::fromStdString((dir / "missing.b60").string())));
  ASSERT_TRUE(Await([&] { return got.size() == 2; }));
  EXPECT_EQ(got[1], QString());  // only brings the first forward
}

}  // namespace
}  // namespace vexil::app
