// The "?" menu: the update check and the about box.

#include <QApplication>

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
  if (s.ownVersion.isEmpty()) s.ownVersion = v.FileVersion;
  if (s.internalName.isEmpty()) s.internalName = v.InternalName;
  s.messageBox = [this](const QString& text, BoxKind kind, QMessageBox::StandardButtons b) {
    return Ask(text, kind, b);
  };
  s.closeProgram = [this] { close(); };
  s.progressOwner = [this]() -> QWidget* {
    QWidget* active = QApplication::activeWindow();
    return active ? active : this;
  };
  downloader_ = std::make_unique<TDownloader>(std::move(s));
}

void TVexil2Form::SearchUpdateExecute() {
  // The key and the size limit are settings too: read at each check, the first show has read
  // the settings.
  downloader_->SetPublicKey(settings_.updateKey);
  downloader_->SetDownloadLimit(qint64{settings_.updateMaxMb} * 1024 * 1024);
  downloader_->UpdateCheck(settings_.updateUrl, kUpdateInfoName);
}

void TVexil2Form::UserGuideExecute() {
  // One guide window, beside the program: it can stay open while the user works.
  if (!userGuide_) {
    userGuide_ = new UserGuideWindow(this);
    userGuide_->setAttribute(Qt::WA_DeleteOnClose);
  }
  userGuide_->show();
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
