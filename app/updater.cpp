// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/updater.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "app/progress_form.h"
#include "update/minisign.h"
#include "update/release_check.h"

namespace vexil::app {
namespace {

// Outside input read into memory is kept small; the installer itself goes to a file.
constexpr qint64 kInfoLimit = 64 * 1024;
// Larger signature answers are cut off by SmallBody and then count as not fetched.
constexpr qint64 kSignatureLimit = 4 * 1024;

QString Trimmed(const QString& s) {
  return s.trimmed();
}

// Keeps a maximum without a lock, as the check thread and the main thread may both report. A
// failed exchange reloads seen, so the loop ends once the stored peak is at least held.
void NotePeak(std::atomic<qint64>& peak, qint64 held) {
  qint64 seen = peak.load();
  while (held > seen && !peak.compare_exchange_weak(seen, held)) {
  }
}

// Rounds up: 1048576 bytes give 1 and 1048577 give 2, so a file just over a limit of whole
// megabytes is not shown as equal to it.
QString Megabytes(qint64 bytes) {
  return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

// A small file's text, collected as it arrives; the transfer ends as soon as it passes limit,
// announced or received, so no more than that is ever held.
class SmallBody {
 public:
  // The handlers hold a plain pointer to this object and to peak, so both must last as long as the
  // reply can signal. The buffer takes one byte more than limit, enough to notice an excess.
  SmallBody(QNetworkReply* reply, qint64 limit, std::atomic<qint64>& peak) {
    reply->setReadBufferSize(limit + 1);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply, limit] {
      // Without an announced length this test is skipped and the count in readyRead decides.
      const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
      if (length.isValid() && length.toLongLong() > limit) Over(reply);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, reply, limit, &peak] {
      NotePeak(peak, data_.size() + reply->bytesAvailable());
      data_ += reply->readAll();
      if (data_.size() > limit) Over(reply);
    });
  }
  // Why Text has none: too large, or the transfer's own error (no network, an untrusted
  // certificate, a refused connection).
  QString Failure(QNetworkReply* reply) const {
    // Over aborts the reply, whose own message would then only speak of a cancelled operation.
    if (over_) return "the information file is larger than an update information can be";
    return reply->errorString();
  }
  // The whole text once the reply has finished well.
  std::optional<QByteArray> Text(QNetworkReply* reply) {
    if (over_ || reply->error() != QNetworkReply::NoError) return std::nullopt;
    // Adds what arrived without a readyRead of its own being handled.
    return data_ + reply->readAll();
  }

 private:
  // over_ is set before the abort because abort() makes the reply finish, and the finished
  // handlers ask Text and Failure at that moment.
  void Over(QNetworkReply* reply) {
    over_ = true;
    data_.clear();
    reply->abort();
  }
  QByteArray data_;
  bool over_ = false;
};

// The information file, fetched on the calling thread (the automatic check's own).
std::optional<QByteArray> FetchBlocking(const QNetworkRequest& request, int timeoutMs,
                                        const std::atomic<bool>& stop, std::atomic<qint64>& peak) {
  // A network manager may only be used on the thread it belongs to, so this thread makes its own.
  QNetworkAccessManager nam;
  QEventLoop loop;
  QNetworkReply* reply = nam.get(request);
  SmallBody body(reply, kInfoLimit, peak);
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer poll;
  // The flag is set from another thread, which must not touch this reply itself. Polling notices
  // it within about 100 ms.
  QObject::connect(&poll, &QTimer::timeout, reply, [&] {
    if (stop) reply->abort();
  });
  poll.start(100);
  // Limits the whole fetch, while the request's transfer timeout only counts time without
  // progress. The timer lapses with the reply.
  QTimer::singleShot(timeoutMs, reply, &QNetworkReply::abort);
  // A reply that has already finished would never quit the loop.
  if (!reply->isFinished()) loop.exec();
  std::optional<QByteArray> text = body.Text(reply);
  // Deleted while body still exists, because the reply's handlers point to it. Left to nam, the
  // reply would outlive body.
  delete reply;
  return text;
}

}  // namespace

InstallerKind KindOfInstaller(const QString& file) {
  const QString suffix = QFileInfo(file).suffix();
  if (suffix.compare("deb", Qt::CaseInsensitive) == 0) return InstallerKind::kDeb;
  if (suffix.compare("appimage", Qt::CaseInsensitive) == 0) return InstallerKind::kAppImage;
  return InstallerKind::kOther;
}

bool StartInstaller(const QString& file) {
  switch (KindOfInstaller(file)) {
    case InstallerKind::kDeb:
      // True means that xdg-open was started, not that the package was installed.
      return QProcess::startDetached("xdg-open", {file});
    case InstallerKind::kAppImage: {
      QFile f(file);
      // A newly downloaded file normally has no execute permission, without which an AppImage
      // cannot start. The other permissions are kept.
      if (!f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser))
        return false;
      return QProcess::startDetached(QFileInfo(file).absoluteFilePath(), {});
    }
    case InstallerKind::kOther:
      return false;
  }
  return false;
}

// Used twice: in Begin for the configured address and in Download for the one the information file
// leads to. An address without a host is refused too.
QString RefusedUpdateAddress(const QString& url) {
  const QUrl u(url.trimmed());
  if (u.isValid() && u.scheme().compare("https", Qt::CaseInsensitive) == 0 && !u.host().isEmpty())
    return {};
  return QString(
             "The update address \"%1\" was not used: updates are only fetched over "
             "https:// (setting UpdateURL in section Options).")
      .arg(url.trimmed());
}

TDownloader::TDownloader(DownloaderSetup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)) {
  tls_ = QSslConfiguration::defaultConfiguration();
  tls_.setProtocol(QSsl::SecureProtocols);
  tls_.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // These are added to the system's authorities and do not replace them.
  if (!setup_.extraAuthorities.isEmpty()) tls_.addCaCertificates(setup_.extraAuthorities);
  if (setup_.downloadFolder.isEmpty()) {
    setup_.downloadFolder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (setup_.downloadFolder.isEmpty())
      setup_.downloadFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  }
}

TDownloader::~TDownloader() {
  // The flag comes before the wait, so the fetch ends early instead of running to its timeout. The
  // thread uses stop_, peak_ and fetched_, so it must be over before the members go.
  stop_ = true;
  if (checkThread_) checkThread_->wait();
  if (reply_) reply_->abort();
  if (file_) file_->remove();
  Cursor(false);
}

TProgressForm* TDownloader::Progressform() const {
  return progress_.data();
}

// Starts again from the default configuration, so a second call replaces the certificates of the
// first. Requests built earlier keep their own copy.
void TDownloader::SetTrustedCertificates(const QList<QSslCertificate>& certificates) {
  tls_ = QSslConfiguration::defaultConfiguration();
  tls_.setProtocol(QSsl::SecureProtocols);
  tls_.setPeerVerifyMode(QSslSocket::VerifyPeer);
  tls_.addCaCertificates(setup_.extraAuthorities + certificates);
}

QNetworkRequest TDownloader::Request(const QUrl& url) const {
  QNetworkRequest r(url);
  r.setSslConfiguration(tls_);
  r.setRawHeader("Accept-Language", "en, de");
  r.setRawHeader("Connection", "Keep-Alive");
  // Never from https to http.
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                 QNetworkRequest::NoLessSafeRedirectPolicy);
  r.setTransferTimeout(setup_.timeoutMs);
  return r;
}

// Qt stacks override cursors, so each one set needs exactly one restore. cursor_ ensures that, and
// the end paths may call Cursor(false) more than once.
void TDownloader::Cursor(bool wait) {
  if (wait == cursor_) return;
  cursor_ = wait;
  if (wait)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

// After true, each path has to end in Finish, or searching_ stays set and later checks are turned
// away. A refused address emits idle itself, since searching_ was not set yet.
bool TDownloader::Begin(const QString& url, const QString& checkName, bool manual) {
  if (searching_) return false;
  const QString refused = RefusedUpdateAddress(url);
  if (!refused.isEmpty()) {
    Ask(refused, BoxKind::Error, QMessageBox::Ok);
    emit idle();
    return false;
  }
  searching_ = true;
  url_ = Trimmed(url);
  checkName_ = Trimmed(checkName);
  if (manual) Cursor(true);
  return true;
}

void TDownloader::UpdateCheck(const QString& url, const QString& checkName) {
  if (!Begin(url, checkName, true)) return;
  // The two parts are joined as they stand, so a slash between them must come from one of them.
  QNetworkReply* reply = nam_.get(Request(QUrl(url_ + checkName_)));
  // Shared with the finished handler, which keeps the body alive until the reply is gone.
  auto body = std::make_shared<SmallBody>(reply, kInfoLimit, peak_);
  connect(reply, &QNetworkReply::finished, this, [this, reply, body] {
    reply->deleteLater();
    const std::optional<QByteArray> text = body->Text(reply);
    // The user asked: a check that could not be made says why.
    if (!text) {
      // The wait cursor goes before the box opens, so it does not stay over a question the user
      // must answer.
      Cursor(false);
      Ask(QString("The update check failed: %1 (%2)").arg(body->Failure(reply), url_ + checkName_),
          BoxKind::Error, QMessageBox::Ok);
      return Finish();
    }
    CheckDone(text, true);
  });
}

void TDownloader::AutoUpdateCheck(const QString& url, const QString& checkName) {
  // A call made while another check runs does not use up the one automatic check; a refused
  // address does.
  if (alreadyChecked_ || searching_) return;
  alreadyChecked_ = true;
  if (!Begin(url, checkName, false)) return;
  const QNetworkRequest request = Request(QUrl(url_ + checkName_));
  // The request is built on the main thread and copied into the new one. fetched_ is written there
  // and read only after the wait below.
  checkThread_.reset(QThread::create(
      [this, request] { fetched_ = FetchBlocking(request, setup_.timeoutMs, stop_, peak_); }));
  // Collected on the main thread once the thread has ended.
  connect(checkThread_.get(), &QThread::finished, this, [this] {
    // The signal is sent by the thread while it is still ending, and destroying a QThread that
    // runs is fatal.
    checkThread_->wait();
    checkThread_.reset();
    CheckDone(fetched_, false);
  });
  checkThread_->start();
}

// Both checks meet here. The automatic one stays silent when nothing usable or newer is found, but
// a newer version leads to the same question as a manual check.
void TDownloader::CheckDone(const std::optional<QByteArray>& text, bool manual) {
  Cursor(false);
  const auto info = text ? update::ParseUpdateInfo(text->toStdString()) : std::nullopt;
  if (!info) {
    if (manual && text)
      Ask(QString("The update check failed: the answer of %1 is no update information")
              .arg(url_ + checkName_),
          BoxKind::Error, QMessageBox::Ok);
    return Finish();
  }
  const auto published = update::ParseVersion(info->version, true);
  const auto own = update::ParseVersion(setup_.ownVersion.toStdString(), false);
  if (published && own && update::IsNewer(*published, *own)) {
    announced_ = *published;
    own_ = *own;
    if (const auto target = update::ResolveDownload(url_.toStdString(), *info)) {
      Download(*target);
      return;
    }
    if (manual) return Fail("the information file names no file that can be saved");
    return Finish();
  }
  if (manual) Ask(texts.VersionOk, BoxKind::Information, QMessageBox::Ok);
  Finish();
}

void TDownloader::Download(const update::DownloadTarget& target) {
  fileUrl_ = QUrl(QString::fromStdString(target.url));
  saveName_ = QString::fromStdString(target.saveName);
  // A first test without a signed comment, before the user is asked. SignatureDone repeats it with
  // the comment from the verified signature.
  const std::string refused =
      update::RefusedRelease({announced_, own_, target.saveName}, std::nullopt);
  if (!refused.empty()) return Fail(QString::fromStdString(refused));
  // The user sees which version is offered before anything is downloaded.
  const QString offer = QString("Vexil2 %1 is offered; this is %2.\n\n")
                            .arg(QString::fromStdString(update::FormatVersion(announced_)),
                                 QString::fromStdString(update::FormatVersion(own_)));
  if (Ask(offer + texts.NewVersion, BoxKind::Confirmation, QMessageBox::Yes | QMessageBox::No) !=
      QMessageBox::Yes)
    return Finish();
  // The address comes from the information file, so the test of the configured address in Begin
  // does not cover it.
  if (!RefusedUpdateAddress(fileUrl_.toString()).isEmpty())
    return Fail(QString("its address %1 is not https://").arg(fileUrl_.toString()));
  QDir().mkpath(setup_.downloadFolder);
  finalPath_ = QDir(setup_.downloadFolder).filePath(saveName_);
  // The file keeps a working name until its signature is checked.
  partPath_ = finalPath_ + ".part";
  file_ = std::make_unique<QFile>(partPath_);
  if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    file_.reset();
    return Fail(QString("%1 cannot be written").arg(QDir::toNativeSeparators(partPath_)));
  }

  QWidget* owner = setup_.progressOwner ? setup_.progressOwner() : nullptr;
  progress_ = new TProgressForm(owner);
  // The form deletes itself when closed, so progress_ is tested before each later use.
  progress_->setAttribute(Qt::WA_DeleteOnClose);
  progress_->SetPosition(0);
  progress_->SetMax(0);
  progress_->SetDownloadText(texts.Downloading);
  progress_->SetAbortText(texts.Abort);
  // aborted_ is kept apart from failure_, so DownloadDone can name the user's abort instead of a
  // network error. The abort itself leads there through finished.
  progress_->OnAbort = [this] {
    aborted_ = true;
    if (reply_) reply_->abort();
  };
  // Closing the window is no way to leave a download running unseen.
  progress_->OnClose = progress_->OnAbort;
  progress_->show();
  Cursor(true);

  // -1 stands for no announced length, which keeps it distinct from an announced length of 0.
  filesize_ = -1;
  cursize_ = 0;
  aborted_ = false;
  failure_.clear();
  reply_ = nam_.get(Request(fileUrl_));
  // The transfer waits while this much is unread, so memory stays bounded whatever the size.
  reply_->setReadBufferSize(kDownloadBuffer);
  connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    filesize_ = length.isValid() ? length.toLongLong() : -1;
    // Refuses by the announced length before the content is taken. If none was announced,
    // TakeArrived still enforces the limit.
    if (filesize_ > setup_.downloadLimit)
      return StopDownload(QString("it is %1 MB, more than the limit of %2 MB (setting "
                                  "UpdateMaxMB in section Options)")
                              .arg(Megabytes(filesize_), Megabytes(setup_.downloadLimit)));
    if (filesize_ >= 0 && progress_) progress_->SetMax(filesize_);
  });
  connect(reply_, &QNetworkReply::readyRead, this, [this] {
    const QString stop = TakeArrived();
    if (!stop.isEmpty()) return StopDownload(stop);
    if (progress_) progress_->SetPosition(cursize_);
  });
  // Success, a network error, the user's abort and StopDownload all end in this one handler.
  connect(reply_, &QNetworkReply::finished, this, &TDownloader::DownloadDone);
}

// Moves the waiting bytes to the file in pieces of 64 KiB and returns why to stop, or an empty
// string. Reading frees the reply's buffer and lets the transfer go on.
QString TDownloader::TakeArrived() {
  constexpr qint64 kChunk = 64 * 1024;
  NotePeak(peak_, reply_->bytesAvailable());
  while (reply_->bytesAvailable() > 0) {
    const QByteArray chunk = reply_->read(kChunk);
    if (chunk.isEmpty()) break;
    cursize_ += chunk.size();
    // Both limits are tested before the write, so the piece that passes one never reaches the
    // disk. With 100 bytes announced, a 101st stops the download.
    if (cursize_ > setup_.downloadLimit)
      return QString(
                 "it is larger than the limit of %1 MB (setting UpdateMaxMB in section Options)")
          .arg(Megabytes(setup_.downloadLimit));
    if (filesize_ >= 0 && cursize_ > filesize_)
      return QString("the server sent more than the %1 bytes it announced").arg(filesize_);
    // A short write, as on a full disk, ends the download.
    if (file_->write(chunk) != chunk.size())
      return QString("%1 cannot be written").arg(QDir::toNativeSeparators(partPath_));
  }
  return {};
}

void TDownloader::StopDownload(const QString& reason) {
  // The first reason wins, and it is stored before the abort because that leads to DownloadDone,
  // which reads it.
  if (failure_.isEmpty()) failure_ = reason;
  if (reply_) reply_->abort();
}

void TDownloader::DownloadDone() {
  reply_->deleteLater();
  const bool ok = reply_->error() == QNetworkReply::NoError;
  // Takes the rest that no readyRead delivered. After an error or a stop there is nothing worth
  // keeping.
  if (ok && failure_.isEmpty()) failure_ = TakeArrived();
  if (progress_) {
    // The handlers go first: close() would otherwise call OnClose, which is the abort handler, and
    // a finished download would count as aborted.
    progress_->OnAbort = nullptr;
    progress_->OnClose = nullptr;
    progress_->close();
  }
  Cursor(false);
  // Closing flushes the file, so its size below and the signature test, which opens it by path,
  // see all the bytes.
  file_->close();
  if (aborted_) return Fail("the download was aborted");
  if (!failure_.isEmpty()) return Fail(failure_);
  if (!ok) return Fail(QString("the server did not deliver it (%1)").arg(reply_->errorString()));
  // No announced length leaves the maximum at 0, so a non-empty file fails.
  if (filesize_ < 0) return Fail("the server announced no length");
  // The counter tells what was received, the file size what reached the disk; both must match the
  // announcement.
  if (file_->size() != filesize_ || cursize_ != filesize_)
    return Fail(QString("%1 of the announced %2 bytes arrived").arg(cursize_).arg(filesize_));

  // The signature lies beside the file, under the saved name.
  QUrl sigUrl = fileUrl_;
  // The query is dropped and the last part of the path replaced: "/dl/get?id=3" with the saved
  // name "v.deb" becomes "/dl/v.deb.minisig".
  sigUrl.setQuery(QString());
  QString path = sigUrl.path();
  path.truncate(path.lastIndexOf('/') + 1);
  sigUrl.setPath(path + saveName_ + ".minisig");
  QNetworkReply* sig = nam_.get(Request(sigUrl));
  reply_ = sig;
  auto body = std::make_shared<SmallBody>(sig, kSignatureLimit, peak_);
  connect(sig, &QNetworkReply::finished, this, [this, sig, body] {
    sig->deleteLater();
    // A failed or oversized fetch becomes an empty signature, which SignatureDone refuses.
    signature_ = body->Text(sig).value_or(QByteArray());
    SignatureDone();
  });
}

void TDownloader::SignatureDone() {
  if (signature_.isEmpty())
    return Fail(QString("its signature %1.minisig could not be fetched").arg(saveName_));
  const auto key = update::ParseMinisignKey(setup_.publicKey.toStdString());
  if (!key) return Fail("the update key (setting UpdateKey in section Options) is no public key");
  const std::string text = signature_.toStdString();
  // The signature is verified against the working file first; only then is its trusted comment
  // read and compared with the release. Each refusal ends in Fail, which deletes the working file.
  std::string refused = update::VerifyMinisign(*key, text, partPath_.toStdString());
  if (refused.empty()) {
    const std::string comment = update::TrustedComment(text);
    refused = update::RefusedRelease({announced_, own_, saveName_.toStdString()}, comment);
  }
  if (!refused.empty()) return Fail(QString::fromStdString(refused));
  // QFile::rename does not overwrite, so a file left from an earlier download has to go first.
  QFile::remove(finalPath_);
  if (!file_->rename(finalPath_))
    return Fail(QString("it cannot be saved as %1").arg(QDir::toNativeSeparators(finalPath_)));
  // Letting go of the file here keeps Fail and the destructor from deleting the finished download.
  file_.reset();
  Install();
}

void TDownloader::Install() {
  isInstalling_ = false;
  if (KindOfInstaller(finalPath_) == InstallerKind::kOther) {
    Ask(QString("The file was saved as %1. It is not a kind this program can install; open it "
                "from there.")
            .arg(QDir::toNativeSeparators(finalPath_)),
        BoxKind::Information, QMessageBox::Ok);
    return Finish();
  }
  QString question = texts.Success;
  question.replace("%s", setup_.internalName);
  // Answering No keeps the file in the download folder.
  if (Ask(question, BoxKind::Confirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return Finish();
  if (!setup_.startInstaller(finalPath_)) {
    Ask(texts.ExecFailed, BoxKind::Error, QMessageBox::Ok);
    return Finish();
  }
  isInstalling_ = true;
  // Finish comes before closeProgram, so the cursor is restored and idle is sent before the
  // program is told to close.
  Finish();
  if (setup_.closeProgram) setup_.closeProgram();
}

void TDownloader::Fail(const QString& reason) {
  // Nothing unchecked stays behind.
  if (file_) {
    // The file is removed before the box opens, so it is already gone while the message waits for
    // an answer.
    file_->close();
    file_->remove();
    file_.reset();
  }
  Cursor(false);
  // The reason is set between a colon and a full stop, so callers pass it without a capital or a
  // final stop.
  Ask(QString("%1: %2.").arg(texts.Failed, reason), BoxKind::Error, QMessageBox::Ok);
  Finish();
}

void TDownloader::Finish() {
  Cursor(false);
  // Cleared before idle is emitted, so whoever receives the signal can start a new check at once.
  searching_ = false;
  emit idle();
}

}  // namespace vexil::app
