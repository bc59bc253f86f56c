// SPDX-License-Identifier: GPL-3.0-or-later
// The program library's dock, and the program's figures in the status bar while the user
// types (the live size follows the active tab).

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>
#include <QTabWidget>

#include "app/main_window.h"
#include "common/vexil/error.h"
#include "convert/converters.h"
#include "convert/format.h"

namespace vexil::app {
namespace {

// A panel too narrow for its text ends it with an ellipsis; the tool tip holds all of it.
class ElidingPanel final : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  // Calls the frame's paint method and passes over the label's, which would draw the full text
  // under the shortened one. The text is cut to the present width at each paint, so it follows
  // every resize.
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect r = contentsRect();
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
  }
};

}  // namespace

void TVexil2Form::BuildLibrary() {
  LibraryHooks hooks;
  // The hooks read folders, model and limits when the dock calls them, so a changed setting counts
  // without rebuilding the dock. They capture the window, which must outlive their use.
  hooks.folders = [this] { return LibraryFolders(ServedFolderInUse(), tabs_->Redirection()); };
  hooks.model = [this] { return settings_.options.model; };
  hooks.limits = [this] {
    return LimitsOf(settings_.options.keepVersions, settings_.options.versionsMB);
  };
  hooks.open = [this](const QString& path) { tabs_->LoadFile(path, true); };
  // Follows the same steps as CompressExecute, but the dock supplies the path, so there is no file
  // question, no lookup and no saving of the active tab. Errors are shown here and do not pass
  // into the dock.
  hooks.compress = [this](const QString& source) {
    const std::string path = source.toStdString();
    const std::string bare = CompressedNameFor(std::filesystem::path(path).filename().string());
    const ConversionEnv env = tabs_->Env(source);
    try {
      if (CompressSourceFile(path, env.targetPath(bare), env))
        WriteStatusBar(QString::fromStdString(bare) + " successfully compressed!", true);
    } catch (const Error& e) {
      dialogs_->Message(QString::fromStdString(e.what()), BoxKind::Error, QMessageBox::Ok);
    }
  };
  hooks.decompress = [this](const QString& program) {
    try {
      const DecompressResult r = DecompressProgramFile(program.toStdString(), tabs_->Env(program));
      if (r.ok)
        WriteStatusBar(QFileInfo(QString::fromStdString(r.sourcePath)).fileName() +
                           " successfully decompressed!",
                       true);
    } catch (const Error& e) {
      dialogs_->Message(QString::fromStdString(e.what()), BoxKind::Error, QMessageBox::Ok);
    }
  };
  hooks.status = [this](const QString& text) { WriteStatusBar(text, true); };
  hooks.error = [this](const QString& text) {
    dialogs_->Message(text, BoxKind::Error, QMessageBox::Ok);
  };
  library_ = new LibraryDock(std::move(hooks), this);
  docks_->Add(library_, Qt::RightDockWidgetArea, Action("LibraryAction"), "Library");
}

void TVexil2Form::BuildLiveSize() {
  live_ = std::make_unique<LiveSize>([this](const QString& near) { return tabs_->Env(near); });
  auto* panel = new ElidingPanel(statusBar());
  panel->setObjectName("SizePanel");
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setContentsMargins(2, 0, 2, 0);
  // With the width hint ignored, a long text cannot force the status bar wider; the stretch of 1
  // below gives the panel its share of the free space instead.
  panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->insertWidget(3, panel, 1);
  // The panel is the context of the connection, so the lambda is dropped with it and never writes
  // to a deleted label.
  connect(live_.get(), &LiveSize::figuresShown, panel,
          [panel](const QString& text, const QString& tip) {
            panel->setText(text);
            panel->setToolTip(tip);
          });
  // Runs on a tab change and whenever a file name is shown. A different page is followed anew; the
  // same page is only refreshed, as its name or type may have changed. While the window closes,
  // the page counts as null, so the figures let go of the tabs.
  auto follow = [this] {
    // Set at each run before the page is followed or refreshed, because the extension depends on
    // the model chosen at that time.
    live_->SetUntitledName("NEW." + ModelSourceExtension(settings_.options.model));
    TMyTabSheet* page = closing_ ? nullptr : tabs_->ActivePage();
    if (page == nullptr || page != live_->Followed())
      live_->Follow(page);
    else
      live_->Refresh();
  };
  connect(tabs_->Widget(), &QTabWidget::currentChanged, this, follow);
  // A save names a tab, a load gives it a type: both show in the file-name panel.
  connect(tabs_.get(), &EditorTabs::fileNameShown, this, follow);
}

}  // namespace vexil::app
