// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The update check and download: the information file of the update folder, the download of a
// newer version with its signature, and the hand-over to the desktop's installer.

#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/dialogs.h"
#include "update/update_info.h"

class QFile;
class QNetworkReply;

namespace vexil::app {

class TProgressForm;

// The information file's name in the update folder.
inline const QString kUpdateInfoName = "Vexil.inf";

struct UpdateTexts {
  QString NewVersion = "A new version is available. Do you want to download the file?";
  QString Success =
      "The file was downloaded successfully. Do you want to install it now - %s will close "
      "automatically?";
  QString Failed = "The file could not be downloaded";
  QString ExecFailed = "The program could not be started";
  QString VersionOk = "Your program is up to date!";
  QString Downloading = "Downloading the installer file...";
  QString Abort = "Abort";
};

enum class InstallerKind { kDeb, kAppImage, kOther };
InstallerKind KindOfInstaller(const QString& file);

// Hands a .deb to the desktop's package installer, makes an AppImage executable and starts it.
// False for any other kind, or when nothing started.
bool StartInstaller(const QString& file);

// Empty when url may be used for updates; otherwise the message that says why not.
QString RefusedUpdateAddress(const QString& url);

// The largest download taken unless a setting allows more.
inline constexpr qint64 kDefaultDownloadLimit = 200 * 1024 * 1024;
// At most this much of a download is held in memory at once; the rest streams to its file.
inline constexpr qint64 kDownloadBuffer = 1024 * 1024;

struct DownloaderSetup {
  QString ownVersion;      // the program's FileVersion
  QString internalName;    // for the Success question
  QString publicKey;       // the minisign public key downloads must be signed with
  QString downloadFolder;  // empty: the user's download folder
  // Trusted in addition to the system's authorities (the tests' own server).
  QList<QSslCertificate> extraAuthorities;
  int timeoutMs = 30'000;
  qint64 downloadLimit = kDefaultDownloadLimit;  // bytes; a larger file is refused
  std::function<QMessageBox::StandardButton(const QString&, BoxKind, QMessageBox::StandardButtons)>
      messageBox = CenteredMessageBox;
  std::function<bool(const QString&)> startInstaller = StartInstaller;
  std::function<void()> closeProgram;       // the normal close path of the window
  std::function<QWidget*()> progressOwner;  // the active form
};

class TDownloader : public QObject {
  Q_OBJECT
 public:
  explicit TDownloader(DownloaderSetup setup, QObject* parent = nullptr);
  ~TDownloader() override;

  // "Search update": url is the update folder (ending in "/"), checkName the information file.
  void UpdateCheck(const QString& url, const QString& checkName);
  // At start-up, at most once per run; the information file is fetched off the main thread.
  void AutoUpdateCheck(const QString& url, const QString& checkName);

  // The key downloads are checked with from now on (a setting may replace the built-in one).
  void SetPublicKey(const QString& key) {
    if (!key.isEmpty()) setup_.publicKey = key;
  }

  void SetDownloadLimit(qint64 bytes) {
    if (bytes > 0) setup_.downloadLimit = bytes;
  }
  // Trusted from now on besides the system's authorities and the setup's (a setting's file).
  void SetTrustedCertificates(const QList<QSslCertificate>& certificates);

  bool Searching() const { return searching_; }
  bool AlreadyChecked() const { return alreadyChecked_; }
  bool IsInstalling() const { return isInstalling_; }
  TProgressForm* Progressform() const;
  // The most received data any transfer has held in memory at once, in bytes.
  qint64 PeakBuffer() const { return peak_; }

  UpdateTexts texts;

 signals:
  // A check, with the download it led to, has ended.
  void idle();

 private:
  bool Begin(const QString& url, const QString& checkName, bool manual);
  QNetworkRequest Request(const QUrl& url) const;
  void CheckDone(const std::optional<QByteArray>& text, bool manual);
  void Download(const update::DownloadTarget& target);
  // Moves what has arrived to the file; empty, or why the download must stop.
  QString TakeArrived();
  void StopDownload(const QString& reason);
  void DownloadDone();
  void SignatureDone();
  void Install();
  // Tells the user why the file could not be downloaded, and ends.
  void Fail(const QString& reason);
  void Finish();
  void Cursor(bool wait);
  QMessageBox::StandardButton Ask(const QString& text, BoxKind kind,
                                  QMessageBox::StandardButtons buttons) {
    return setup_.messageBox(text, kind, buttons);
  }

  DownloaderSetup setup_;
  QSslConfiguration tls_;
  QNetworkAccessManager nam_;
  QString url_, checkName_;
  bool searching_ = false;
  bool alreadyChecked_ = false;
  bool isInstalling_ = false;
  bool cursor_ = false;

  // The automatic check's thread and what it fetched.
  std::unique_ptr<QThread> checkThread_;
  std::optional<QByteArray> fetched_;
  std::atomic<bool> stop_{false};
  std::atomic<qint64> peak_{0};

  // The download under way.
  QPointer<QNetworkReply> reply_;
  QPointer<TProgressForm> progress_;
  std::unique_ptr<QFile> file_;
  QUrl fileUrl_;
  QString saveName_, finalPath_, partPath_;
  update::Version announced_{}, own_{};
  qint64 filesize_ = -1, cursize_ = 0;
  bool aborted_ = false;
  QString failure_;  // why the download was stopped
  QByteArray signature_;
};

}  // namespace vexil::app
