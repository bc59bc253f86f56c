// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstring>

#include "app/single_instance.h"
#include "tests/app/await.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

using test::Await;

QString Path(const vexil::test::TempDir& dir, const std::string& name) {
  return QString::fromStdString((dir / name).string());
}

TEST(SingleInstance, SecondStartHandsAnExistingFileToTheFirst) {
  vexil::test::TempDir dir;
  vexil::test::WriteText(dir / "PROG.B60", "10 END");
  const QString file = Path(dir, "PROG.B60");
  const QString socket = Path(dir, "vexil2.socket");

  SingleInstance first(socket);
  ASSERT_TRUE(first.Claim(QString()));
  EXPECT_EQ(first.Problem(), QString());
  QStringList got;
  QObject::connect(&first, &SingleInstance::activated, [&](const QString& f) { got << f; });

  SingleInstance second(socket);
  EXPECT_FALSE(second.Claim(file));
  ASSERT_TRUE(Await([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0], file);

  SingleInstance third(socket);
  EXPECT_FALSE(third.Claim(Path(dir, "missing.b60")));
  ASSERT_TRUE(Await([&] { return got.size() == 2; }));
  EXPECT_EQ(got[1], QString());  // only brings the first forward
}

// Sets an environment variable for one scope, or removes it (value nullptr).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)) {
    old_ = qgetenv(name);
    if (value)
      qputenv(name, value);
    else
      qunsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

TEST(SingleInstance, TheSocketLiesInAFolderOfTheUsersAlone) {
  vexil::test::TempDir dir;
  const QString runtime = Path(dir, "run");
  ASSERT_EQ(::mkdir(runtime.toLocal8Bit().constData(), 0700), 0);
  {
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData());
    const SocketPlace place = DefaultSocketPlace();
    EXPECT_EQ(place.path, runtime + "/vexil2.socket");
    EXPECT_EQ(place.problem, QString());
  }

  // Without a runtime folder: one of the user's own in the temporary folder, made as needed.
  ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv tmp("TMPDIR", dir.path().c_str());
  const QString own = Path(dir, "vexil2-" + std::to_string(::geteuid()));
  for (int start = 0; start < 2; ++start) {  // made, then found
    const SocketPlace place = DefaultSocketPlace();
    EXPECT_EQ(place.path, own + "/vexil2.socket") << place.problem.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(own.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  ASSERT_EQ(::chmod(own.toLocal8Bit().constData(), 0755), 0);
  SocketPlace place = DefaultSocketPlace();
  EXPECT_EQ(place.path, QString());
  EXPECT_EQ(place.problem, own + " is open to other users (mode 0755)");
  SingleInstance unguarded(place.path);
  EXPECT_TRUE(unguarded.Claim(QString()));  // the program still starts, without the guard

  // A link planted under the name, even to a good folder of this user's, is no folder.
  ASSERT_EQ(::rmdir(own.toLocal8Bit().constData()), 0);
  ASSERT_EQ(::symlink(runtime.toLocal8Bit().constData(), own.toLocal8Bit().constData()), 0);
  place = DefaultSocketPlace();
  EXPECT_EQ(place.path, QString());
  EXPECT_EQ(place.problem, own + " is not a folder");

  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  ASSERT_EQ(::unlink(own.toLocal8Bit().constData()), 0);
  ASSERT_EQ(::mkdir(own.toLocal8Bit().constData(), 0700), 0);
  ASSERT_EQ(::chown(own.toLocal8Bit().constData(), 65534, 65534), 0);
  place = DefaultSocketPlace();
  EXPECT_EQ(place.path, QString());
  EXPECT_EQ(place.problem, own + " belongs to another user (uid 65534)");
}

// A child of uid 65534 that does one thing and reports how it went through a pipe.
class OtherUser {
 public:
  template <typename Body>
  explicit OtherUser(Body body) {
    if (::pipe(report_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report_[0]);
      const char result = body();
      (void)!::write(report_[1], &result, 1);
      _exit(0);
    }
    ::close(report_[1]);
  }
  ~OtherUser() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    ::close(report_[0]);
  }
  bool Started() const { return pid_ > 0; }
  // The child's report, waiting while the event loop runs; 0 when it sent none.
  char Report() {
    const auto readable = [&] {
      pollfd p{report_[0], POLLIN, 0};
      return ::poll(&p, 1, 0) > 0;
    };
    char result = 0;
    if (!Await(readable, 10'000) || ::read(report_[0], &result, 1) != 1) return 0;
    return result;
  }

 private:
  int report_[2] = {-1, -1};
  pid_t pid_ = -1;
};

sockaddr_un Address(const QString& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.toLocal8Bit().constData(), sizeof addr.sun_path - 1);
  return addr;
}

TEST(SingleInstance, AnotherUsersSocketLearnsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can start a listener of another user";
  vexil::test::TempDir dir;
  vexil::test::WriteText(dir / "PROG.B60", "10 END");
  const QString socket = Path(dir, "vexil2.socket");
  const sockaddr_un addr = Address(socket);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // It reports 'n' when a start told it nothing, 'y' when it heard a byte.
  OtherUser other([&]() -> char {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // A client sees the credentials of the listen() call.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(addr.sun_path, 0777) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
        ::listen(fd, 1) != 0)
      return 'e';
    (void)!::write(ready[1], "r", 1);
    const int client = ::accept(fd, nullptr, nullptr);
    char byte;
    return ::read(client, &byte, 1) > 0 ? 'y' : 'n';
  });
  ASSERT_TRUE(other.Started());
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);

  SingleInstance start(socket);
  EXPECT_TRUE(start.Claim(Path(dir, "PROG.B60")));
  EXPECT_EQ(other.Report(), 'n');
  EXPECT_EQ(start.Problem(),
            socket + ": the program listening there runs as another user; it was told nothing");

  // The place is this user's now: a later start of the user reaches this one.
  QStringList got;
  QObject::connect(&start, &SingleInstance::activated, [&](const QString& f) { got << f; });
  SingleInstance later(socket);
  EXPECT_FALSE(later.Claim(Path(dir, "PROG.B60")));
  ASSERT_TRUE(Await([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0], Path(dir, "PROG.B60"));
}

TEST(SingleInstance, AnotherUsersStartIsTurnedAway) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can connect as another user";
  vexil::test::TempDir dir;
  vexil::test::WriteText(dir / "PROG.B60", "10 END");
  const QString socket = Path(dir, "vexil2.socket");
  SingleInstance first(socket);
  ASSERT_TRUE(first.Claim(QString()));
  QStringList got;
  QObject::connect(&first, &SingleInstance::activated, [&](const QString& f) { got << f; });
  // Opened up, as a socket of the shared temporary folder would be to a process that gets there.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(socket.toLocal8Bit().constData(), 0777), 0);

  const QByteArray line = Path(dir, "PROG.B60").toUtf8() + '\n';
  const sockaddr_un addr = Address(socket);
  // It reports 'h' when the first instance hung up on it.
  OtherUser other([&]() -> char {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
      return 'e';
    (void)!::write(fd, line.constData(), static_cast<size_t>(line.size()));
    char byte;
    return ::read(fd, &byte, 1) <= 0 ? 'h' : 'a';
  });
  ASSERT_TRUE(other.Started());
  EXPECT_EQ(other.Report(), 'h');
  QCoreApplication::processEvents();
  EXPECT_TRUE(got.isEmpty()) << got.join(' ').toStdString();

  // This user's own start still gets through.
  SingleInstance second(socket);
  EXPECT_FALSE(second.Claim(Path(dir, "PROG.B60")));
  ASSERT_TRUE(Await([&] { return got.size() == 1; }));
}

}  // namespace
}  // namespace vexil::app
