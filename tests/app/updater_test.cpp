/*
 * Runs the downloader against an HTTPS server in the same process and checks what the user is
 * asked, what lands in the download folder and whether an installer is started. A test publishes a
 * version file, a download and its signature as routes, makes a downloader and waits until it is
 * idle again. Message boxes, installer start and program close are callbacks that record into the
 * fixture, where the tests read the outcome. The server answers on the test's own thread, so the
 * event loop must turn while a test waits.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <map>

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

// Has the openssl command write a self-signed certificate, valid for one day, and its key, then
// loads both. The address is also given as subjectAltName, because a client compares the address
// it connects to with that entry. If the command fails, the files can't be opened and the
// certificate stays null, which SetUp turns into a failure.
TestCertificate MakeCertificate(const QString& folder) {
  const QString keyFile = folder + "/key.pem", certFile = folder + "/cert.pem";
  QProcess openssl;
  openssl.start("openssl",
                {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                 "subjectAltName=IP:127.0.0.1", "-keyout", keyFile, "-out", certFile});
  openssl.waitForFinished(20'000);
  TestCertificate t;
  QFile c(certFile), k(keyFile);
  if (c.open(QIODevice::ReadOnly)) t.cert = QSslCertificate(c.readAll());
  if (k.open(QIODevice::ReadOnly)) t.key = QSslKey(k.readAll(), QSsl::Ec);
  return t;
}

// A small HTTPS server on the loopback address: GET of the routes, 404 for the rest.
class TestServer : public QObject {
 public:
  struct Route {
    QByteArray body;
    // What the header says of the body's size: kTrue the real size, kNone nothing, kMore ten bytes
    // more than are sent, so the connection ends before the announced length is reached.
    enum class Length { kTrue, kNone, kMore } length = Length::kTrue;
  };

  explicit TestServer(const TestCertificate& tc) {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(tc.cert);
    conf.setPrivateKey(tc.key);
    server_.setSslConfiguration(conf);
    // Port 0 lets the system choose a free port, which Base() then puts into the address.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
      // One signal may stand for several waiting connections, so the queue is emptied each time.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] { Serve(s); });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString Base() const { return QString("https://127.0.0.1:%1/rel/").arg(server_.serverPort()); }
  // The key is the path as requested, query included, and has to match exactly.
  std::map<QString, Route> routes;
  // Counts requests per path, also those answered with 404, so a test can prove that something was
  // or was not fetched.
  std::map<QString, int> hits;

 private:
  // Gathers a connection's bytes until the blank line that ends the request header, since a
  // request may arrive in pieces. The second word of its first line is the path: "GET
  // /rel/Vexil.inf HTTP/1.1" gives "/rel/Vexil.inf".
  void Serve(QTcpSocket* s) {
    QByteArray& buf = pending_[s];
    buf += s->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> first = buf.left(buf.indexOf("\r\n")).split(' ');
    buf.remove(0, end + 4);
    const QString path = first.value(1).isEmpty() ? QString() : QString::fromUtf8(first[1]);
    ++hits[path];
    const auto it = routes.find(path);
    QByteArray head;
    QByteArray body;
    if (it == routes.end()) {
      head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n";
    } else {
      body = it->second.body;
      head = "HTTP/1.1 200 OK\r\n";
      if (it->second.length == Route::Length::kTrue)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
      if (it->second.length == Route::Length::kMore)
        head += "Content-Length: " + QByteArray::number(body.size() + 10) + "\r\n";
    }
    s->write(head + "Connection: close\r\n\r\n" + body);
    // Qt closes the socket once the waiting bytes are written. For a route without a length, this
    // end is the only mark of where the body stops.
    s->disconnectFromHost();
  }
  QSslServer server_;
  std::map<QTcpSocket*, QByteArray> pending_;
};

struct Box {
  QString text;
  BoxKind kind;
};

class Updater : public ::testing::Test {
 protected:
  // The certificate comes first because the server is built with it. The download folder is only
  // named here, not created.
  void SetUp() override {
    cert_ = MakeCertificate(QString::fromStdString(dir_.path().string()));
    ASSERT_FALSE(cert_.cert.isNull()) << "openssl made no certificate";
    server_ = std::make_unique<TestServer>(cert_);
    downloads_ = QString::fromStdString((dir_ / "downloads").string());
  }

  std::unique_ptr<TDownloader> Make(bool trusted = true) {
    DownloaderSetup s;
    s.ownVersion = "2.0.6.25";
    s.internalName = "Vexil2";
    s.publicKey = QString::fromStdString(signer_.PublicKeyText());
    s.downloadFolder = downloads_;
    if (trusted) s.extraAuthorities = {cert_.cert};
    s.timeoutMs = 10'000;
    s.messageBox = [this](const QString& text, BoxKind kind, QMessageBox::StandardButtons) {
      boxes_.push_back({text, kind});
      // Read when the box is shown, so a test may change the answer after the downloader is made.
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

  // Publishes name (with its signature unless sig is given) as the newer version.
  void Publish(const QString& name, const QByteArray& data, std::optional<std::string> sig = {},
               TestServer::Route::Length length = TestServer::Route::Length::kTrue) {
    // The version file has two lines, the version and then the name or full address of the
    // download.
    server_->routes["/rel/Vexil.inf"] = {"2.0.10.0\r\n" + name.toUtf8() + "\r\n"};
    server_->routes["/rel/" + name] = {data, length};
    // Without sig the data is signed with the fixture's key. An empty sig publishes no signature,
    // so the request for it gets a 404; other text is served as it stands.
    const std::string signature = sig ? *sig : signer_.Sign(data.toStdString());
    if (!signature.empty())
      server_->routes["/rel/" + name + ".minisig"] = {QByteArray::fromStdString(signature)};
  }

  bool RunCheck(TDownloader& d) {
    // Taken before the check starts, so the wait also works for a later check in the same test and
    // for one that ends at once. The result is false when 15 seconds pass without an idle signal.
    const int before = idle_;
    d.UpdateCheck(server_->Base(), "Vexil.inf");
    return Await([&] { return idle_ > before; }, 15'000);
  }

  QStringList Texts() const {
    QStringList t;
    for (const Box& b : boxes_)
      t << b.text;
    return t;
  }
  // A folder that does not exist gives an empty list, the same as an empty one.
  QStringList Downloads() const { return QDir(downloads_).entryList(QDir::Files); }

  // First among the members, so the folder is removed last, after the server has gone.
  vexil::test::TempDir dir_;
  TestCertificate cert_;
  std::unique_ptr<TestServer> server_;
  QString downloads_;
  // A new key for each test; the downloader gets its public half and Publish signs with the other.
  vexil::test::SigningKey signer_ = vexil::test::SigningKey::Generate();
  std::vector<Box> boxes_;
  QMessageBox::StandardButton answer_ = QMessageBox::Yes;
  QStringList started_;
  int closed_ = 0;
  int idle_ = 0;
  // Begins like a Debian package, an ar archive whose first member is debian-binary; the rest is
  // filler.
  const QByteArray deb_ = "!<arch>\ndebian-binary   " + QByteArray(50'000, 'd');
  UpdateTexts texts_;
};

TEST_F(Updater, ANewerVersionIsDownloadedCheckedAndHandedToTheInstaller) {
  Publish("Vexil2_2.0.10.0_amd64.deb", deb_);
  auto d = Make();
  ASSERT_TRUE(RunCheck(*d));
  EXPECT_EQ(Texts(),
            QStringList({texts_.NewVersion,
                         "The file was downloaded successfully. Do you want to install it now - "
                         "Vexil2 will close automatically?"}));
  const QString saved = downloads_ + "/Vexil2_2.0.10.0_amd64.deb";
  EXPECT_EQ(started_, QStringList{saved});
  // Exactly one file: neither the signature nor a partial download may be left beside it.
  EXPECT_EQ(Downloads(), QStringList{"Vexil2_2.0.10.0_amd64.deb"});
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), deb_);
  EXPECT_TRUE(d->IsInstalling());
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(d->Searching());
}

TEST_F(Updater, EqualVersionIsUpToDateOnlyWhenAskedFor) {
  server_->routes["/rel/Vexil.inf"] = {"2.0.6.25\r\nVexil2.deb\r\n"};
  auto d = Make();
  ASSERT_TRUE(RunCheck(*d));
  EXPECT_EQ(Texts(), QStringList{texts_.VersionOk});

  boxes_.clear();
  auto automatic = Make();
  automatic->AutoUpdateCheck(server_->Base(), "Vexil.inf");
  ASSERT_TRUE(Await([&] { return !automatic->Searching(); }, 15'000));
  // The second hit proves that the automatic check did ask the server and kept quiet about the
  // equal version.
  EXPECT_EQ(server_->hits["/rel/Vexil.inf"], 2);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Updater, AnInvalidInformationFileEndsSilently) {
  // A word before the version, no line with a name, and a version of three parts instead of four:
  // each makes the file invalid, so not even a message appears.
  for (const QByteArray& inf : {QByteArray("Version 2.0.10.0\r\nVexil2.deb\r\n"),
                                QByteArray("2.0.10.0\r\n"), QByteArray("2.0.10\r\nVexil2.deb")}) {
    server_->routes["/rel/Vexil.inf"] = {inf};
    auto d = Make();
    ASSERT_TRUE(RunCheck(*d));
    EXPECT_TRUE(boxes_.empty()) << inf.constData();
  }
  server_->routes.clear();  // 404
  auto d = Make();
  ASSERT_TRUE(RunCheck(*d));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Updater, TheAutomaticCheckRunsOnceAndBlocksAManualOne) {
  Publish("Vexil2.deb", deb_);
  answer_ = QMessageBox::No;
  auto d = Make();
  d->AutoUpdateCheck(server_->Base(), "Vexil.inf");
  EXPECT_TRUE(d->Searching());
  d->UpdateCheck(server_->Base(), "Vexil.inf");  // does nothing while the automatic one runs
  ASSERT_TRUE(Await([&] { return idle_ == 1; }, 15'000));
  EXPECT_EQ(server_->hits["/rel/Vexil.inf"], 1);
  EXPECT_EQ(Texts(), QStringList{texts_.NewVersion});  // collected and asked on this thread
  // A second automatic check on the same downloader does not start: it is not searching right
  // after the call and the hit count stays at 1.
  d->AutoUpdateCheck(server_->Base(), "Vexil.inf");
  EXPECT_FALSE(d->Searching());
  EXPECT_EQ(server_->hits["/rel/Vexil.inf"], 1);
  EXPECT_TRUE(Downloads().isEmpty());
}

TEST_F(Updater, AFullAddressWithAQuerySavesUnderTheSegmentBeforeIt) {
  const QString full = server_->Base() + "get/Vexil2.AppImage?id=7&arch=x86_64";
  server_->routes["/rel/Vexil.inf"] = {"2.0.10.0\r\n" + full.toUtf8() + "\r\n"};
  server_->routes["/rel/get/Vexil2.AppImage?id=7&arch=x86_64"] = {deb_};
  // The signature's address is formed from the path without the query, with .minisig added to its
  // last segment.
  server_->routes["/rel/get/Vexil2.AppImage.minisig"] = {
      QByteArray::fromStdString(signer_.Sign(deb_.toStdString()))};
  auto d = Make();
  ASSERT_TRUE(RunCheck(*d));
  EXPECT_EQ(server_->hits["/rel/get/Vexil2.AppImage?id=7&arch=x86_64"], 1);
  EXPECT_EQ(started_, QStringList{downloads_ + "/Vexil2.AppImage"});
}

TEST_F(Updater, AnUncheckedDownloadFailsAndLeavesNoFile) {
  vexil::test::SigningKey other = vexil::test::SigningKey::Generate();
  QByteArray flipped = deb_;
  // Changes a single bit within the filler ('d' becomes 'D'), so the size and the package's
  // beginning stay right and only the signature can tell.
  flipped[30'000] = static_cast<char>(flipped[30'000] ^ 0x20);
  using L = TestServer::Route::Length;
  struct Case {
    const char* what;
    QByteArray served;
    std::optional<std::string> sig;
    L length;
  };
  // The first four cases have a right length and a signature that doesn't fit, is absent or can't
  // be read. The last two are signed correctly and must fail on the length alone.
  const Case cases[] = {
      {"a flipped byte", flipped, signer_.Sign(deb_.toStdString()), L::kTrue},
      {"another key", deb_, other.Sign(deb_.toStdString()), L::kTrue},
      {"no signature", deb_, std::string(), L::kTrue},
      {"a malformed signature", deb_, std::string("untrusted comment: x\nRWQ=\n"), L::kTrue},
      {"no announced length", deb_, std::nullopt, L::kNone},
      {"a longer announced length", deb_, std::nullopt, L::kMore},
  };
  for (const Case& c : cases) {
    server_->routes.clear();
    boxes_.clear();
    Publish("Vexil2.deb", c.served, c.sig, c.length);
    auto d = Make();
    ASSERT_TRUE(RunCheck(*d)) << c.what;
    // The user is still offered the version, as the version file is good; the failure comes with
    // the download.
    EXPECT_EQ(Texts(), QStringList({texts_.NewVersion, texts_.Failed})) << c.what;
    EXPECT_TRUE(Downloads().isEmpty()) << c.what << ": " << Downloads().join(' ').toStdString();
    EXPECT_TRUE(started_.isEmpty()) << c.what;
  }
}

TEST_F(Updater, AnAbortedOrClosedDownloadFails) {
  // Four million bytes, so that the download is still running when it is stopped.
  Publish("Vexil2.deb", QByteArray(4'000'000, 'x'));
  for (const bool byButton : {true, false}) {
    boxes_.clear();
    auto d = Make();
    const int before = idle_;
    d->UpdateCheck(server_->Base(), "Vexil.inf");
    // The progress window doesn't exist until the download begins, so its pointer is null before
    // that.
    ASSERT_TRUE(Await([&] { return d->Progressform() != nullptr; }, 15'000));
    EXPECT_EQ(d->Progressform()->DownloadText(), texts_.Downloading);
    if (byButton)
      d->Progressform()->findChild<QPushButton*>("btAbort")->click();
    else
      d->Progressform()->close();
    ASSERT_TRUE(Await([&] { return idle_ > before; }, 15'000));
    // value(1) gives an empty text if no second box came, so the check fails instead of reading
    // past the list.
    EXPECT_EQ(Texts().value(1), texts_.Failed) << byButton;
    EXPECT_TRUE(Downloads().isEmpty()) << byButton;
  }
}

TEST_F(Updater, OtherKindsStayInTheDownloadFolderWithTheirName) {
  Publish("Vexil2-2.0.10.0.tar.gz", deb_);
  auto d = Make();
  ASSERT_TRUE(RunCheck(*d));
  ASSERT_EQ(boxes_.size(), 2u);
  // With no installer for this kind of file, the second message has to tell the user where it was
  // saved.
  EXPECT_TRUE(boxes_[1].text.contains(downloads_ + "/Vexil2-2.0.10.0.tar.gz"));
  EXPECT_TRUE(started_.isEmpty());
  EXPECT_EQ(closed_, 0);
  EXPECT_EQ(Downloads(), QStringList{"Vexil2-2.0.10.0.tar.gz"});
}

TEST_F(Updater, OnlyHttpsAddressesAreUsed) {
  Publish("Vexil2.deb", deb_);
  auto d = Make();
  QString plain = server_->Base();
  plain.replace("https:", "http:");
  d->UpdateCheck(plain, "Vexil.inf");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].text.contains("https://")) << boxes_[0].text.toStdString();
  EXPECT_EQ(boxes_[0].kind, BoxKind::Error);
  EXPECT_FALSE(d->Searching());
  // The address is refused before anything is sent, so the server has seen no request.
  EXPECT_TRUE(server_->hits.empty());

  // A download address that leaves https is not fetched either.
  server_->routes["/rel/Vexil.inf"] = {"2.0.10.0\r\n" + plain.toUtf8() + "Vexil2.deb?x=1\r\n"};
  boxes_.clear();
  ASSERT_TRUE(RunCheck(*d));
  EXPECT_EQ(Texts(), QStringList({texts_.NewVersion, texts_.Failed}));
  // count() looks without adding; the index operator would create an entry for the path.
  EXPECT_EQ(server_->hits.count("/rel/Vexil2.deb?x=1"), 0u);
}

TEST_F(Updater, AServerWithAnUntrustedCertificateFails) {
  Publish("Vexil2.deb", deb_);
  auto d = Make(false);
  ASSERT_TRUE(RunCheck(*d));
  EXPECT_TRUE(boxes_.empty());
  // The handshake fails before a request can be sent. The check was a manual one, yet it ends
  // without a message.
  EXPECT_TRUE(server_->hits.empty());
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
  form.findChild<QPushButton*>("btAbort")->click();
  // One click must run each handler exactly once: Abort first calls for the stop, and the closing
  // that follows reports through OnClose.
  EXPECT_EQ(aborted, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(form.Aborted());
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace vexil::app
