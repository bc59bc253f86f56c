// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <mutex>

#include "app/progress_form.h"
#include "app/updater.h"
#include "tests/app/await.h"
#include "tests/support/minisign_writer.h"
#include "tests/support/support.h"

namespace vexil::app {
namespace {

using test::Await;

// A certificate for 127.0.0.1 made for this run.
struct TestCertificate {
  QSslCertificate cert;
  QSslKey key;
};

// Gives back a null certificate or key when openssl is not found, fails or writes nothing, because
// an unreadable file just leaves its member at the default. The fixture's SetUp checks the
// certificate for that before it starts a server.
TestCertificate MakeCertificate(const QString& folder) {
  const QString keyFile = folder + "/key.pem", certFile = folder + "/cert.pem";
  // Spawned, as every program a test starts: a fork of this threaded program may run nothing.
  vexil::test::RunProgram(
      QStandardPaths::findExecutable("openssl").toStdString(),
      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
       keyFile.toStdString(), "-out", certFile.toStdString()});
  TestCertificate t;
  QFile c(certFile), k(keyFile);
  if (c.open(QIODevice::ReadOnly)) t.cert = QSslCertificate(c.readAll());
  // The algorithm has to be named here, as a PEM key is read for the kind asked for; it matches
  // the `ec` key requested from openssl above.
  if (k.open(QIODevice::ReadOnly)) t.key = QSslKey(k.readAll(), QSsl::Ec);
  return t;
}

// A body of `size` bytes made block by block as it is sent, never held whole: the n-th block of
// 64 kB is the byte n * 37 repeated, with n in its first 8 bytes.
struct StreamedBody {
  static constexpr qint64 kBlock = 64 * 1024;
  qint64 size = 0;
  // The fill byte wraps modulo 256: block 7 is filled with 259 - 256 = 3, and block 256 has the
  // fill of block 0 again. The number at the front still tells such blocks apart, so a block lost
  // or swapped changes the content. The copy is cut to `bytes` because the last block may be
  // shorter than the number.
  static QByteArray Block(qint64 n, qint64 bytes) {
    QByteArray b(bytes, static_cast<char>(n * 37));
    std::memcpy(b.data(), &n, std::min<qint64>(bytes, sizeof n));
    return b;
  }
  // Calls take(block) for each block in order.
  template <typename Take>
  void ForEachBlock(Take&& take) const {
    // A size of 100,000 gives block 0 with 65,536 bytes and block 1 with 34,464; `left` then drops
    // below zero and the loop ends. A size of 0 calls take not once.
    for (qint64 n = 0, left = size; left > 0; ++n, left -= kBlock)
      take(Block(n, std::min(left, kBlock)));
  }
};

// A small HTTPS server on the loopback address, on a thread of its own so that it sends as fast
// as the connection takes, whatever the program's thread is doing: GET of the routes, 404 for
// the rest.
class TestServer {
 public:
  struct Route {
    QByteArray body;
    // kTrue announces the size really sent. kNone leaves Content-Length out, so the client sees
    // the end only by the connection closing. kMore announces 10 bytes more than are sent, which
    // looks like a connection lost before the end.
    enum class Length { kTrue, kNone, kMore } length = Length::kTrue;
    StreamedBody streamed{};  // a size above 0 is sent instead of body
  };

  // Returns once the listener is up: the wait for the port at the end holds the constructor until
  // the thread has built its Listener, which is also the last use of the caller's certificate
  // reference.
  explicit TestServer(const TestCertificate& tc) {
    std::promise<quint16> ready;
    std::future<quint16> port = ready.get_future();
    // The listener lives and ends on the thread; quit() ends its loop.
    ended_ = finished_.get_future();
    thread_.reset(QThread::create([&tc, &ready, this] {
      {
        // Built inside the thread's function, so that the server and its sockets belong to this
        // thread and their signals are handled in its loop. The inner block destroys it there too,
        // before finished_ is set.
        Listener listener(tc, state_);
        ready.set_value(listener.Port());
        QEventLoop loop;
        loop.exec();
      }
      finished_.set_value();
    }));
    thread_->start();
    port_ = port.get();
  }
  ~TestServer() {
    thread_->quit();
    // The thread's end as ThreadSanitizer sees it (it cannot see QThread::wait join the thread):
    // the state it wrote is destroyed after this.
    ended_.wait();
    thread_->wait();
  }
  // Ends in a slash, so a file name can be appended directly. The server sees the part from /rel/
  // on, and that is the key the routes, hits and byte counts use.
  QString Base() const { return QString("https://127.0.0.1:%1/rel/").arg(port_); }

  // Replaces a route already there. The lock is needed because the server's thread looks routes up
  // at the same time; a request already being answered keeps the copy it took.
  void Set(const QString& path, Route r) {
    std::lock_guard lock(state_.m);
    state_.routes[path] = std::move(r);
  }
  // Forgets the counts along with the routes, so a loop over cases starts from zero in each round.
  // Until a route is set again, any path is answered with 404.
  void Clear() {
    std::lock_guard lock(state_.m);
    state_.routes.clear();
    state_.hits.clear();
    state_.sent.clear();
  }
  int Hits(const QString& path) {
    std::lock_guard lock(state_.m);
    // Looks before indexing, since operator[] would add an entry of 0 and NoHits(), which asks
    // whether the map is empty, would then report a hit that never came.
    return state_.hits.count(path) ? state_.hits[path] : 0;
  }
  bool NoHits() {
    std::lock_guard lock(state_.m);
    // A request answered with 404 counts as a hit as well, so an empty map means that no complete
    // request arrived at all, not merely none for a known route.
    return state_.hits.empty();
  }
  // Body bytes handed to the connection for path.
  qint64 Sent(const QString& path) {
    std::lock_guard lock(state_.m);
    return state_.sent.count(path) ? state_.sent[path] : 0;
  }

 private:
  // Shared by the test's thread and the server's thread; m guards all three maps. It is not
  // recursive, so no method that locks it may be called with it held.
  struct State {
    std::mutex m;
    std::map<QString, Route> routes;
    std::map<QString, int> hits;
    std::map<QString, qint64> sent;
  };

  class Listener : public QObject {
   public:
    Listener(const TestCertificate& tc, State& state) : state_(state) {
      QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
      conf.setLocalCertificate(tc.cert);
      conf.setPrivateKey(tc.key);
      server_.setSslConfiguration(conf);
      // Port 0 lets the system pick a free port, which Port() reads back afterwards; test programs
      // running side by side do not collide.
      server_.listen(QHostAddress::LocalHost, 0);
      connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left.
        while (QTcpSocket* s = server_.nextPendingConnection()) {
          connect(s, &QTcpSocket::readyRead, s, [this, s] { Serve(s); });
          // Bytes leaving the socket make room for more, so this signal drives a streamed body
          // forward after its first blocks.
          connect(static_cast<QSslSocket*>(s), &QSslSocket::encryptedBytesWritten, s,
                  [this, s] { Pump(s); });
          // Drops both map entries, as the maps are keyed by the socket's address and a later
          // socket may get the same one. The deletion is deferred because the socket is still in
          // the middle of sending this signal.
          connect(s, &QTcpSocket::disconnected, s, [this, s] {
            pumps_.erase(s);
            pending_.erase(s);
            s->deleteLater();
          });
        }
      });
    }
    quint16 Port() const { return server_.serverPort(); }

   private:
    // next is the number of the block to send and left the bytes still to go; after one full block
    // of a 100,000 byte body they are 1 and 34,464.
    struct Streaming {
      QString path;
      qint64 next = 0, left = 0;
    };

    // A request may arrive in pieces, so its bytes gather in pending_ until the blank line that
    // ends the header; before that the call just returns and waits for the next readyRead. The
    // path is the second word of the first line: "GET /rel/Vexil.inf HTTP/1.1" gives
    // /rel/Vexil.inf. A query stays part of it, so an address with a query needs a route of its
    // own.
    void Serve(QTcpSocket* s) {
      QByteArray& buf = pending_[s];
      buf += s->readAll();
      const qsizetype end = buf.indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> first = buf.left(buf.indexOf("\r\n")).split(' ');
      buf.remove(0, end + 4);
      const QString path = first.value(1).isEmpty() ? QString() : QString::fromUtf8(first[1]);
      // The route is copied under the lock and the answer written after it is released. Count()
      // below takes the same mutex and would block for good if it were still held here.
      std::optional<Route> route;
      {
        std::lock_guard lock(state_.m);
        // Counted before the lookup, so a path without a route is counted too.
        ++state_.hits[path];
        if (const auto it = state_.routes.find(path); it != state_.routes.end()) route = it->second;
      }
      QByteArray head;
      QByteArray body;
      if (!route) {
        head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n";
      } else {
        const qint64 size = route->streamed.size > 0 ? route->streamed.size : route->body.size();
        if (route->streamed.size == 0) body = route->body;
        head = "HTTP/1.1 200 OK\r\n";
        if (route->length == Route::Length::kTrue)
          head += "Content-Length: " + QByteArray::number(size) + "\r\n";
        if (route->length == Route::Length::kMore)
          head += "Content-Length: " + QByteArray::number(size + 10) + "\r\n";
      }
      // The body is empty here for a 404 and for a streamed route; a streamed route's bytes follow
      // from Pump().
      s->write(head + "Connection: close\r\n\r\n" + body);
      Count(path, body.size());
      if (route && route->streamed.size > 0) {
        // Leaves without closing the connection: Pump() may return with blocks still to send, and
        // it closes the connection itself after the last one.
        pumps_[s] = {path, 0, route->streamed.size};
        return Pump(s);
      }
      // Closes only after the bytes already written have gone out, so the answer is not cut off.
      s->disconnectFromHost();
    }

    // Sends the next blocks of a streamed body while little is waiting to go out, so that the
    // server holds only a few blocks, however large the body.
    void Pump(QTcpSocket* s) {
      const auto it = pumps_.find(s);
      // The signal comes for plain answers too, which have no entry here, and may come again after
      // the last block of a streamed one.
      if (it == pumps_.end()) return;
      Streaming& st = it->second;
      auto* ssl = static_cast<QSslSocket*>(s);
      // Both buffers count, the plain bytes not yet encrypted and the encrypted ones not yet sent.
      // New blocks are added while the sum is below 4 * 64 kB = 256 kB, so a client that stops
      // reading soon stops the sending as well, and Sent() stays far below the body's size.
      while (st.left > 0 &&
             ssl->bytesToWrite() + ssl->encryptedBytesToWrite() < 4 * StreamedBody::kBlock) {
        const qint64 n = std::min(st.left, StreamedBody::kBlock);
        s->write(StreamedBody::Block(st.next++, n));
        st.left -= n;
        Count(st.path, n);
      }
      if (st.left == 0) {
        // Erased before the connection is closed, because the disconnected handler erases the same
        // key and would otherwise leave `it` and `st` pointing at nothing while still in use.
        pumps_.erase(it);
        s->disconnectFromHost();
      }
    }
    // Takes the lock itself, so callers must not hold it. It counts body bytes when they are
    // handed to the socket, which may be more than the client has received.
    void Count(const QString& path, qint64 n) {
      std::lock_guard lock(state_.m);
      state_.sent[path] += n;
    }

    State& state_;
    // Before the server: its sockets, ended with it, still find them.
    std::map<QTcpSocket*, QByteArray> pending_;
    std::map<QTcpSocket*, Streaming> pumps_;
    QSslServer server_;
  };

  State state_;
  std::promise<void> finished_;  // set by the thread when nothing of it touches state_ any more
  std::future<void> ended_;
  std::unique_ptr<QThread> thread_;
  quint16 port_ = 0;
};

// A message box the downloader asked for, kept in the order shown so that tests can compare the
// whole conversation.
struct Box {
  QString text;
  BoxKind kind;
};

// Runs a TDownloader against a TestServer with every outward step replaced: message boxes are
// recorded and answered with answer_, the installer's start and the program's closing are noted. A
// test publishes files, calls RunCheck() and then compares the boxes, the download folder and the
// server's counts.
class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    cert_ = MakeCertificate(QString::fromStdString(dir_.path().string()));
    // A fatal failure here ends SetUp and keeps the test body from running, so no test meets a
    // null server_.
    ASSERT_FALSE(cert_.cert.isNull()) << "openssl made no certificate";
    server_ = std::make_unique<TestServer>(cert_);
    downloads_ = QString::fromStdString((dir_ / "downloads").string());
  }

  // With `trusted` false the server's certificate is not among the authorities, so the connection
  // itself must fail. The callbacks write into the fixture, which therefore has to outlive the
  // downloader; the tests hold it in a local variable.
  std::unique_ptr<TDownloader> Make(bool trusted = true, qint64 limit = kDefaultDownloadLimit) {
    DownloaderSetup s;
    s.ownVersion = "2.0.6.25";
    s.internalName = "Vexil2";
    s.publicKey = QString::fromStdString(signer_.PublicKeyText());
    s.downloadFolder = downloads_;
    if (trusted) s.extraAuthorities = {cert_.cert};
    s.timeoutMs = 10'000;
    s.downloadLimit = limit;
    s.messageBox = [this](const QString& text, BoxKind kind, QMessageBox::StandardButtons) {
      boxes_.push_back({text, kind});
      return answer_;
    };
    s.startInstaller = [this](const QString& file) {
      started_ << file;
      return true;
    };
    s.closeProgram = [this] { ++closed_; };
    auto d = std::make_unique<TDownloader>(std::move(s));
    QObject::connect(d.get(), &TDownloader::idle, [this] { ++idle_; });
    return d;
  }

  // Publishes name as version (with the signature the minisign tool makes unless sig is given).
  void Publish(const QString& name, const QByteArray& data, std::optional<std::string> sig = {},
               TestServer::Route::Length length = TestServer::Route::Length::kTrue,
               const QByteArray& version = "2.0.10.0") {
    server_->Set("/rel/Vexil.inf", {version + "\r\n" + name.toUtf8() + "\r\n"});
    server_->Set("/rel/" + name, {data, length});
    // No sig given means a valid signature over data by this fixture's key. An empty string means
    // none is published, so that the request for the .minisig file gets a 404.
    const std::string signature = sig ? *sig : signer_.Sign(data.toStdString(), true, Tool(name));
    if (!signature.empty())
      server_->Set("/rel/" + name + ".minisig", {QByteArray::fromStdString(signature)});
  }

  // The download question, naming the version offered against the running 2.0.6.25.
  QString Offer(const QString& version = "2.0.10.0") const {
    return "Vexil2 " + version + " is offered; this is 2.0.6.25.\n\n" + texts_.NewVersion;
  }

  static std::string Tool(const QString& name) {
    return vexil::test::SigningKey::ToolComment(name.toStdString());
  }

  // Waits for the count of idle signals to pass its value before the call, so several checks can
  // follow one another in one test. False means the check did not end in time.
  bool RunCheck(TDownloader& d, int timeoutMs = 15'000) {
    const int before = idle_;
    d.UpdateCheck(server_->Base(), "Vexil.inf");
    return Await([&] { return idle_ > before; }, timeoutMs);
  }

  QString Failed(const QString& reason) const { return texts_.Failed + ": " + reason + "."; }

  QStringList Texts() const {
    QStringList t;
    for (const Box& b : boxes_)
      t << b.text;
    return t;
  }
  // A folder that does not exist lists as empty, so "no file left" holds whether or not the folder
  // was ever made.
  QStringList Downloads() const { return QDir(downloads_).entryList(QDir::Files); }

  // Declared first and so destroyed last, after the server and the other members.
  vexil::test::TempDir dir_;
  TestCertificate cert_;
  std::unique_ptr<TestServer> server_;
  QString downloads_;
  // A fresh key pair for each test; Make() gives the downloader its public half, so a signature by
  // any other key must be refused.
  vexil::test::SigningKey signer_ = vexil::test::SigningKey::Generate();
  std::vector<Box> boxes_;
  // Yes to everything takes a check through both questions, the download and the installation.
  QMessageBox::StandardButton answer_ = QMessageBox::Yes;
  QStringList started_;
  int closed_ = 0;
  int idle_ = 0;
  const QByteArray deb_ = "!<arch>\ndebian-binary   " + QByteArray(50'000, 'd');
  const QString debName_ = "Vexil2_2.0.10.0_amd64.deb";
  UpdateTexts texts_;
};

TEST_F(Updater, ANewerVersionIsDownloadedCheckedAndHandedToTheInstaller) {
  Publish(debName_, deb_);
  auto d = Make();
  ASSERT_TRUE(RunCheck(*d));
  EXPECT_EQ(Texts(),
            QStringList({Offer(),
                         "The file was downloaded successfully. Do you want to install it now - "
                         "Vexil2 will close automatically?"}));
  const QString saved = downloads_ + "/Vexil2_2.0.10.0_amd64.deb";
  EXPECT_EQ(started_, QStringList{saved});
  EXPECT_EQ(Downloads(), QStringList{"Vexil2_2.0.10.0_amd64.deb"});
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), deb_);
  EXPECT_TRUE(d->IsInstalling());
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(d->Searching());
}

TEST_F(Updater, EqualVersionIsUpToDateOnlyWhenAskedFor) {
  server_->Set("/rel/Vexil.inf", {"2.0.6.25\r\nVexil2.deb\r\n"});
  auto d = Make();
  ASSERT_TRUE(RunCheck(*d));
  EXPECT_EQ(Texts(), QStringList{texts_.VersionOk});

  boxes_.clear();
  auto automatic = Make();
  automatic->AutoUpdateCheck(server_->Base(), "Vexil.inf");
  ASSERT_TRUE(Await([&] { return !automatic->Searching(); }, 15'000));
  // The second hit shows that the automatic check did ask the server, so the missing box means
  // silence and not a check that never ran.
  EXPECT_EQ(server_->Hits("/rel/Vexil.inf"), 2);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Updater, AnInvalidInformationFileIsNamedWhenAskedForAndSilentAtStartUp) {
  const QString info = server_->Base() + "Vexil.inf";
  // In turn: a word before the version, no line with a file name, and a version of three fields
  // instead of four.
  for (const QByteArray& inf : {QByteArray("Version 2.0.10.0\r\nVexil2.deb\r\n"),
                                QByteArray("2.0.10.0\r\n"), QByteArray("2.0.10\r\nVexil2.deb")}) {
    server_->Set("/rel/Vexil.inf", {inf});
    boxes_.clear();
    auto d = Make();
    ASSERT_TRUE(RunCheck(*d));
    EXPECT_EQ(Texts(), QStringList{"The update check failed: the answer of " + info +
                                   " is no update information"})
        << inf.constData();
    boxes_.clear();
    auto automatic = Make();
    automatic->AutoUpdateCheck(server_->Base(), "Vexil.inf");
    ASSERT_TRUE(Await([&] { return !automatic->Searching(); }, 15'000));
    EXPECT_TRUE(boxes_.empty()) << inf.constData();
  }
  server_->Clear();  // 404
  boxes_.clear();
  auto d = Make();
  ASSERT_TRUE(RunCheck(*d));
  // Stops here when there is no box, since the next lines read the first one. They leave the
  // middle of the message open and fix its beginning and the address at its end.
  ASSERT_EQ(Texts().size(), 1);
  EXPECT_TRUE(Texts()[0].startsWith("The update check failed: ")) << Texts()[0].toStdString();
  EXPECT_TRUE(Texts()[0].endsWith("(" + info + ")")) << Texts()[0].toStdString();
}

TEST_F(Updater, TheAutomaticCheckRunsOnceAndBlocksAManualOne) {
  Publish(debName_, deb_);
  // Declining the offer ends the check without a download, which the empty folder at the end
  // confirms.
  answer_ = QMessageBox::No;
  auto d = Make();
  d->AutoUpdateCheck(server_->Base(), "Vexil.inf");
  EXPECT_TRUE(d->Searching());
  d->UpdateCheck(server_->Base(), "Vexil.inf");  // does nothing while the automatic one runs
  ASSERT_TRUE(Await([&] { return idle_ == 1; }, 15'000));
  EXPECT_EQ(server_->Hits("/rel/Vexil.inf"), 1);
  EXPECT_EQ(Texts(), QStringList{Offer()});  // collected and asked on this thread
  // The same downloader does a second automatic check not at all: it is not searching right after
  // the call and the hit count stays at 1.
  d->AutoUpdateCheck(server_->Base(), "Vexil.inf");
  EXPECT_FALSE(d->Searching());
  EXPECT_EQ(server_->Hits("/rel/Vexil.inf"), 1);
  EXPECT_TRUE(Downloads().isEmpty());
}

TEST_F(Updater, AFullAddressWithAQuerySavesUnderTheSegmentBeforeIt) {
  const QString full = server_->Base() + "get/Vexil2-2.0.10.0-x86_64.AppImage?id=7&arch=x86_64";
  server_->Set("/rel/Vexil.inf", {"2.0.10.0\r\n" + full.toUtf8() + "\r\n"});
  server_->Set("/rel/get/Vexil2-2.0.10.0-x86_64.AppImage?id=7&arch=x86_64", {deb_});
  // The signature's address is formed without the query, while the file itself is requested with
  // it.
  server_->Set("/rel/get/Vexil2-2.0.10.0-x86_64.AppImage.minisig",
               {QByteArray::fromStdString(signer_.Sign(deb_.toStdString(), true,
                                                       Tool("Vexil2-2.0.10.0-x86_64.AppImage")))});
  auto d = Make();
  ASSERT_TRUE(RunCheck(*d));
  EXPECT_EQ(server_->Hits("/rel/get/Vexil2-2.0.10.0-x86_64.AppImage?id=7&arch=x86_64"), 1);
  EXPECT_EQ(started_, QStringList{downloads_ + "/Vexil2-2.0.10.0-x86_64.AppImage"});
}

TEST_F(Updater, AnUncheckedDownloadFailsAndLeavesNoFile) {
  vexil::test::SigningKey other = vexil::test::SigningKey::Generate();
  QByteArray flipped = deb_;
  // Index 30,000 lies within the run of 'd', so 0x64 becomes 0x44, a 'D'. The length stays the
  // same, and only the signature can tell the difference.
  flipped[30'000] = static_cast<char>(flipped[30'000] ^ 0x20);
  using L = TestServer::Route::Length;
  const std::string tool = Tool(debName_);
  struct Case {
    const char* what;
    QByteArray served;
    std::optional<std::string> sig;
    L length;
    QString reason;
  };
  const Case cases[] = {
      {"a flipped byte", flipped, signer_.Sign(deb_.toStdString(), true, tool), L::kTrue,
       "the signature does not match the file"},
      {"another key", deb_, other.Sign(deb_.toStdString(), true, tool), L::kTrue,
       "the file was signed with another key"},
      {"no signature", deb_, std::string(), L::kTrue,
       "its signature Vexil2_2.0.10.0_amd64.deb.minisig could not be fetched"},
      {"a malformed signature", deb_, std::string("untrusted comment: x\nRWQ=\n"), L::kTrue,
       "the signature file is not in the expected format"},
      {"no announced length", deb_, std::nullopt, L::kNone, "the server announced no length"},
      {"a longer announced length", deb_, std::nullopt, L::kMore,
       "the server did not deliver it (Connection closed)"},
  };
  for (const Case& c : cases) {
    server_->Clear();
    boxes_.clear();
    Publish(debName_, c.served, c.sig, c.length);
    auto d = Make();
    ASSERT_TRUE(RunCheck(*d)) << c.what;
    EXPECT_EQ(Texts(), QStringList({Offer(), Failed(c.reason)}))
        << c.what << ": " << Texts().join('|').toStdString();
    // The file must be gone however far the download got, including the cases where its bytes
    // arrived completely and only the signature was refused.
    EXPECT_TRUE(Downloads().isEmpty()) << c.what << ": " << Downloads().join(' ').toStdString();
    EXPECT_TRUE(started_.isEmpty()) << c.what;
  }
}

TEST_F(Updater, AnAbortedOrClosedDownloadFails) {
  // Large enough that the progress window can be seen and used before the download ends.
  Publish(debName_, QByteArray(4'000'000, 'x'));
  for (const bool byButton : {true, false}) {
    boxes_.clear();
    auto d = Make();
    const int before = idle_;
    d->UpdateCheck(server_->Base(), "Vexil.inf");
    ASSERT_TRUE(Await([&] { return d->Progressform() != nullptr; }, 15'000));
    EXPECT_EQ(d->Progressform()->DownloadText(), texts_.Downloading);
    if (byButton)
      d->Progressform()->findChild<QPushButton*>("btAbort")->click();
    else
      d->Progressform()->close();
    ASSERT_TRUE(Await([&] { return idle_ > before; }, 15'000));
    // value(1) gives an empty text when there is no second box, so a missing message fails the
    // comparison instead of reading past the list's end.
    EXPECT_EQ(Texts().value(1), Failed("the download was aborted")) << byButton;
    EXPECT_TRUE(Downloads().isEmpty()) << byButton;
  }
}

TEST_F(Updater, OtherKindsStayInTheDownloadFolderWithTheirName) {
  Publish("Vexil2-2.0.10.0.tar.gz", deb_);
  auto d = Make();
  ASSERT_TRUE(RunCheck(*d));
  ASSERT_EQ(boxes_.size(), 2u);
  // A .tar.gz is not handed to the installer; the second box names the saved path instead, and the
  // program stays open.
  EXPECT_TRUE(boxes_[1].text.contains(downloads_ + "/Vexil2-2.0.10.0.tar.gz"));
  EXPECT_TRUE(started_.isEmpty());
  EXPECT_EQ(closed_, 0);
  EXPECT_EQ(Downloads(), QStringList{"Vexil2-2.0.10.0.tar.gz"});
}

TEST_F(Updater, OnlyHttpsAddressesAreUsed) {
  Publish(debName_, deb_);
  auto d = Make();
  QString plain = server_->Base();
  plain.replace("https:", "http:");
  d->UpdateCheck(plain, "Vexil.inf");
  // Checked without waiting: the address is refused within the call, before any request.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].text.contains("https://")) << boxes_[0].text.toStdString();
  EXPECT_EQ(boxes_[0].kind, BoxKind::Error);
  EXPECT_FALSE(d->Searching());
  EXPECT_TRUE(server_->NoHits());

  // A download address that leaves https is not fetched either.
  const QString plainFile = plain + debName_ + "?x=1";
  server_->Set("/rel/Vexil.inf", {"2.0.10.0\r\n" + plainFile.toUtf8() + "\r\n"});
  boxes_.clear();
  ASSERT_TRUE(RunCheck(*d));
  // The offer still comes first, as the address of the file is judged only after the user has
  // agreed to the download.
  EXPECT_EQ(Texts(),
            QStringList({Offer(), Failed("its address " + plainFile + " is not https://")}));
  EXPECT_EQ(server_->Hits("/rel/" + debName_ + "?x=1"), 0);
}

TEST_F(Updater, AServerWithAnUntrustedCertificateFailsAndTheManualCheckSaysSo) {
  Publish(debName_, deb_);
  auto d = Make(false);
  ASSERT_TRUE(RunCheck(*d));
  ASSERT_EQ(Texts().size(), 1);
  EXPECT_TRUE(Texts()[0].startsWith("The update check failed: ")) << Texts()[0].toStdString();
  // The wording comes from the TLS library, so either word is accepted.
  EXPECT_TRUE(Texts()[0].contains("SSL", Qt::CaseInsensitive) ||
              Texts()[0].contains("certificate", Qt::CaseInsensitive))
      << Texts()[0].toStdString();
  // The connection ends during the handshake, before a request could be read and counted.
  EXPECT_TRUE(server_->NoHits());
}

TEST_F(Updater, WhatIsSignedMustBeWhatIsOffered) {
  const QString older = "Vexil2_2.0.5.0_amd64.deb", renamed = "Vexil2_99.0.0.0_amd64.deb";
  struct Case {
    const char* what;
    QByteArray version;
    QString name;
    std::string comment;
    QStringList texts;  // the boxes shown; the file is installed when the last asks for it
  };
  const QString install =
      "The file was downloaded successfully. Do you want to install it now - Vexil2 will close "
      "automatically?";
  const Case cases[] = {
      {"the tool's comment of a legacy signer",
       "2.0.10.0",
       debName_,
       "timestamp:1767225600\tfile:" + debName_.toStdString(),
       {Offer(), install}},
      {"an older release under a newer name",
       "99.0.0.0",
       renamed,
       Tool(older),
       {Offer("99.0.0.0"),
        Failed("the signature is for \"" + older + "\", not for \"" + renamed + "\"")}},
      {"a comment that names no file",
       "2.0.10.0",
       debName_,
       "release 2.0.10.0",
       {Offer(), Failed("the signature names no file")}},
      {"a name that is not the announced version",
       "99.0.0.0",
       debName_,
       Tool(debName_),
       {Failed("the file name \"" + debName_ +
               "\" carries the version 2.0.10.0, not the announced 99.0.0.0")}},
      {"a name without a version",
       "2.0.10.0",
       "Vexil2.deb",
       Tool("Vexil2.deb"),
       {Failed("the file name \"Vexil2.deb\" carries no version")}},
      {"the running version",
       "2.0.6.25",
       "Vexil2_2.0.6.25_amd64.deb",
       Tool("Vexil2_2.0.6.25_amd64.deb"),
       {texts_.VersionOk}},
  };
  // In the second case the signature is valid for the bytes, and just the signed comment shows
  // that they belong to another file name.
  for (const Case& c : cases) {
    server_->Clear();
    boxes_.clear();
    started_.clear();
    // An installed case leaves its file behind, which would otherwise show up in the next case's
    // listing.
    QDir(downloads_).removeRecursively();
    Publish(c.name, deb_, signer_.Sign(deb_.toStdString(), true, c.comment),
            TestServer::Route::Length::kTrue, c.version);
    auto d = Make();
    ASSERT_TRUE(RunCheck(*d)) << c.what;
    EXPECT_EQ(Texts(), c.texts) << c.what << ": " << Texts().join('|').toStdString();
    const bool installed = c.texts.last() == install;
    EXPECT_EQ(started_, installed ? QStringList{downloads_ + "/" + c.name} : QStringList())
        << c.what;
    EXPECT_EQ(Downloads(), installed ? QStringList{c.name} : QStringList()) << c.what;
    // A file the announcement already rules out is not fetched at all.
    EXPECT_EQ(server_->Hits("/rel/" + c.name), c.texts.first().endsWith(texts_.NewVersion) ? 1 : 0)
        << c.what;
  }
}

TEST_F(Updater, AGigabyteStreamsToItsFileInBoundedMemory) {
  TestServer::Route route;
  // 1,073,741,824 bytes, or 16,384 blocks, produced twice: once here for the signature's hash and
  // once by the server as it sends.
  route.streamed.size = qint64{1} << 30;
  const std::string signature = signer_.SignHashed(
      [&](crypto_generichash_state& state) {
        route.streamed.ForEachBlock([&](const QByteArray& b) {
          crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(b.constData()),
                                    static_cast<unsigned long long>(b.size()));
        });
      },
      Tool(debName_));
  Publish(debName_, {}, signature);
  // Must follow Publish(), which has just set an empty body under the same path; the other way
  // round the empty body would be served.
  server_->Set("/rel/" + debName_, route);
  auto d = Make(true, qint64{2} << 30);
  ASSERT_TRUE(RunCheck(*d, 300'000));
  ASSERT_EQ(started_, QStringList{downloads_ + "/" + debName_}) << Texts().join('\n').toStdString();
  EXPECT_EQ(QFileInfo(started_[0]).size(), route.streamed.size);
  // Shows that the peak was really recorded; a value left at 0 would pass the upper bound below
  // without proving anything.
  EXPECT_GT(d->PeakBuffer(), 0);
  EXPECT_LE(d->PeakBuffer(), 2 * kDownloadBuffer);
  QFile::remove(started_[0]);
}

TEST_F(Updater, AFileAboveTheLimitIsRefusedBeforeAndWhileItArrives) {
  constexpr qint64 kLimit = 8 << 20, kSize = 64 << 20;
  using L = TestServer::Route::Length;
  // With a length announced the file can be refused before its body is read, and the message can
  // give its size. Without one the limit is noticed only as the bytes pass it, so the size is not
  // known.
  const std::pair<L, QString> cases[] = {
      {L::kTrue,
       "it is 64 MB, more than the limit of 8 MB (setting UpdateMaxMB in section Options)"},
      {L::kNone, "it is larger than the limit of 8 MB (setting UpdateMaxMB in section Options)"},
  };
  for (const auto& [length, reason] : cases) {
    server_->Clear();
    boxes_.clear();
    TestServer::Route route;
    route.streamed.size = kSize;
    route.length = length;
    // Sets the information file and a signature over empty data; that signature never matters, as
    // the limit ends the download first.
    Publish(debName_, {});
    server_->Set("/rel/" + debName_, route);
    auto d = Make(true, kLimit);
    ASSERT_TRUE(RunCheck(*d, 60'000));
    EXPECT_EQ(Texts(), QStringList({Offer(), Failed(reason)}));
    EXPECT_TRUE(Downloads().isEmpty()) << Downloads().join(' ').toStdString();
    EXPECT_LE(d->PeakBuffer(), 2 * kDownloadBuffer);
    // Fewer than 32 of the 64 MB handed over shows that the transfer was stopped, not read to its
    // end and then refused.
    EXPECT_LT(server_->Sent("/rel/" + debName_), kSize / 2);
  }
}

TEST_F(Updater, TheInformationFileEndsAsSoonAsItPassesItsLimit) {
  constexpr qint64 kSize = 64 << 20;
  using L = TestServer::Route::Length;
  for (const bool automatic : {false, true}) {
    for (const L length : {L::kTrue, L::kNone}) {
      server_->Clear();
      boxes_.clear();
      TestServer::Route route;
      route.streamed.size = kSize;
      route.length = length;
      server_->Set("/rel/Vexil.inf", route);
      auto d = Make();
      const int before = idle_;
      if (automatic)
        d->AutoUpdateCheck(server_->Base(), "Vexil.inf");
      else
        d->UpdateCheck(server_->Base(), "Vexil.inf");
      // Waiting for idle works for both kinds of check, including the automatic one that shows no
      // box.
      ASSERT_TRUE(Await([&] { return idle_ > before; }, 60'000));
      // Asked for, the check says why it ended; at start-up it stays silent.
      if (automatic) {
        EXPECT_TRUE(boxes_.empty());
      } else {
        EXPECT_EQ(Texts(), QStringList{"The update check failed: the information file is larger "
                                       "than an update information can be (" +
                                       server_->Base() + "Vexil.inf)"});
      }
      EXPECT_LE(d->PeakBuffer(), 2 * 64 * 1024 + 1) << automatic;
      // What the connection's buffers hold on both sides, not the body.
      EXPECT_LT(server_->Sent("/rel/Vexil.inf"), 16 << 20) << automatic;
    }
  }
}

TEST(ProgressForm, AbortCallsItsHandlerAndCloses) {
  TProgressForm form(nullptr);
  int aborted = 0, closed = 0;
  form.OnAbort = [&] { ++aborted; };
  form.OnClose = [&] { ++closed; };
  form.SetMax(1000);
  form.SetPosition(250);
  EXPECT_EQ(form.GetMax(), 1000);
  EXPECT_EQ(form.findChild<QProgressBar*>("progressBar")->value(), 250);
  // A negative maximum is taken as 0.
  form.SetMax(-1);
  EXPECT_EQ(form.GetMax(), 0);
  form.show();
  // One click has to run both handlers, once each: the abort itself and the closing of the window
  // that follows from it.
  form.findChild<QPushButton*>("btAbort")->click();
  EXPECT_EQ(aborted, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(form.Aborted());
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace vexil::app
