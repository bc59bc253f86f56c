// The program's figures in the status bar while the user types: the live size follows the
// active tab.

#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>

#include "app/main_window.h"

namespace vexil::app {

void TVexil2Form::BuildLiveSize() {
  live_ = std::make_unique<LiveSize>([this](const QString& near) { return tabs_->Env(near); });
  auto* panel = new QLabel(statusBar());
  panel->setObjectName("SizePanel");
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setContentsMargins(2, 0, 2, 0);
  panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar()->insertWidget(3, panel, 1);
  connect(live_.get(), &LiveSize::figuresShown, panel,
          [panel](const QString& text, const QString& tip) {
            panel->setText(text);
            panel->setToolTip(tip);
          });
  auto follow = [this] {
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
