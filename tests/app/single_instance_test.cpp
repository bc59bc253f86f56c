#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>

#include "app/single_instance.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

// Runs the event loop until cond holds or two seconds pass.
template <typename Cond>
bool Await(Cond cond) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return cond();
}

TEST(SingleInstance, SecondStartHandsAnExistingFileToTheFirst) {
  vexil::test::TempDir dir;
  vexil::test::WriteText(dir / "PROG.B60", "10 END");
  const QString file = QString::fromStdString((dir / "PROG.B60").string());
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
  EXPECT_FALSE(third.Claim(QString::fromStdString((dir / "missing.b60").string())));
  ASSERT_TRUE(Await([&] { return got.size() == 2; }));
  EXPECT_EQ(got[1], QString());  // only brings the first forward
}

}  // namespace
}  // namespace vexil::app
