// SPDX-License-Identifier: GPL-3.0-or-later
// The "?" menu: the update check and the about box.

#include <QApplication>
#include <QSslCertificate>

#include "app/about_box.h"
#include "app/bus_controller.h"
#include "app/main_window.h"
#include "app/user_files.h"
#include "app/user_guide.h"
#include "app/version_info.h"

namespace vexil::app {

void TVexil2Form::MakeDownloader() {
  const VersionStrings v = ReadVersionStrings();
  DownloaderSetup s = setup_.updater;
  // Values given in the setup win; the program's own version strings only fill the fields left
  // empty.
  if (s.ownVersion.isEmpty()) s.ownVersion = v.FileVersion;
  if (s.internalName.isEmpty()) s.internalName = v.InternalName;
  s.messageBox = [this](const QString& text, BoxKind kind, QMessageBox::StandardButtons b) {
    return Ask(text, kind, b);
  };
  s.closeProgram = [this] { close(); };
  // Looked up when the downloader asks and not now, so the progress display belongs to whichever
  // window is active then. The main window stands in when the application has no active window.
  s.progressOwner = [this]() -> QWidget* {
    QWidget* active = QApplication::activeWindow();
    return active ? active : this;
  };
  downloader_ = std::make_unique<TDownloader>(std::move(s));
}

// Passes the current update settings to the downloader and returns false only if a certificate
// file is set but yields no certificate. The check must then not go ahead; a manual one also tells
// the user why.
bool TVexil2Form::ApplyUpdateSettings(bool manual) {
  downloader_->SetPublicKey(settings_.updateKey);
  // Widened to 64 bits before multiplying: 4096 MB is 4294967296 bytes, which no longer fits in 32
  // bits.
  downloader_->SetDownloadLimit(qint64{settings_.updateMaxMb} * 1024 * 1024);
  QList<QSslCertificate> trusted;
  if (!settings_.updateCa.isEmpty()) {
    trusted = QSslCertificate::fromPath(settings_.updateCa, QSsl::Pem);
    if (trusted.isEmpty()) {
      if (manual)
        Ask(QString("The update check failed: %1 holds no certificate (Options > Update "
                    "certificate)")
                .arg(settings_.updateCa),
            BoxKind::Error, QMessageBox::Ok);
      return false;
    }
  }
  // Reached with an empty list when no certificate file is set.
  downloader_->SetTrustedCertificates(trusted);
  return true;
}

void TVexil2Form::SearchUpdateExecute() {
  // The key, the size limit and the certificate are settings too: read at each check, the
  // first show has read the settings.
  if (!ApplyUpdateSettings(true)) return;
  downloader_->UpdateCheck(settings_.updateUrl, kUpdateInfoName);
}

void TVexil2Form::UpdateServerExecute() {
  const std::optional<QString> answer =
      dialogs_->Input("Update server", "The update folder (https://.../):", settings_.updateUrl);
  // Blanks around the address are ignored, and an unchanged address is not checked or written
  // again.
  if (!answer || answer->trimmed() == settings_.updateUrl) return;
  const QString url = answer->trimmed();
  // The returned text is the reason for a refusal, and empty means accepted. Settings and store
  // are touched only after that.
  if (const QString refused = RefusedUpdateAddress(url); !refused.isEmpty()) {
    Ask(refused, BoxKind::Error, QMessageBox::Ok);
    return;
  }
  // Chosen by the user: kept at once, like a value the user wrote into the file.
  settings_.updateUrl = url;
  settingsStore_->WriteString("Options", "UpdateURL", url);
}

void TVexil2Form::UpdateCertificateExecute() {
  const QString file = dialogs_->OpenFile("Certificate to trust for updates",
                                          "Certificates (*.pem *.crt);;All files (*)");
  if (file.isEmpty()) return;
  // Tried out before it is stored, so a file without a PEM certificate never replaces the present
  // setting. ApplyUpdateSettings reads the file again at each check, as it may have changed since.
  if (QSslCertificate::fromPath(file, QSsl::Pem).isEmpty()) {
    Ask(QString("%1 holds no certificate in PEM form").arg(file), BoxKind::Error, QMessageBox::Ok);
    return;
  }
  settings_.updateCa = file;
  settingsStore_->WriteString("Options", "UpdateCA", file);
}

void TVexil2Form::UserGuideExecute() {
  // One guide window, beside the program: it can stay open while the user works.
  if (!userGuide_) {
    userGuide_ = new UserGuideWindow(this);
    // The window deletes itself when closed, so the null test above depends on userGuide_ being
    // cleared at that moment.
    userGuide_->setAttribute(Qt::WA_DeleteOnClose);
  }
  userGuide_->show();
  // A guide that is already open may lie behind other windows, and show alone would not bring it
  // forward.
  userGuide_->raise();
  userGuide_->activateWindow();
}

void TVexil2Form::AboutExecute() {
  const VersionStrings v = ReadVersionStrings();
  AboutContent c;
  c.version = v.FileVersion;
  c.copyright = v.LegalCopyright;
  c.contact = VEXIL_CONTACT;
  c.download = settings_.updateUrl;
  c.portLayer = bus_->PortLayer();
  c.places = PlacesLines(CurrentUserPlaces(), ServedFolderInUse(), logPath_,
                         settingsStore_ ? settingsStore_->fileName() : QString());
  TAboutBox box(c, this);
  dialogs_->About(box);
}

}  // namespace vexil::app
