// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <cstdlib>

#include "app/crt_widget.h"
#include "app/job_printer.h"
#include "app/renumber_form.h"
#include "app/search_dialog.h"

namespace vexil::app {
namespace {

// The family's style that is bold and slanted as asked, nearest the plain or bold weight; without
// one the dialog picks the first style of its list (often an oblique one). The database calls only
// an italic style italic, so an oblique one is judged by the font it makes.
QString MatchingStyle(const QString& family, bool bold, bool italic) {
  QString best;
  int bestDistance = 0;
  for (const QString& style : QFontDatabase::styles(family)) {
    const QFont face = QFontDatabase::font(family, style, 12);
    const int weight = QFontDatabase::weight(family, style);
    if ((weight >= QFont::DemiBold) != bold || (face.style() != QFont::StyleNormal) != italic)
      continue;
    const int distance = std::abs(weight - (bold ? QFont::Bold : QFont::Normal));
    if (best.isEmpty() || distance < bestDistance) {
      best = style;
      bestDistance = distance;
    }
  }
  return best;
}

// The chooser of Open: existing files, or one new name in an existing folder, which the editor
// opens as a new file.
class OpenOrNewDialog final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  void accept() override {
    const QStringList names = selectedFiles();
    if (names.size() == 1) {
      const QFileInfo info(names.front());
      if (!info.exists() && !info.fileName().isEmpty() && info.dir().exists()) {
        chosen_ = names;
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();
  }
  QStringList Chosen() const { return chosen_.isEmpty() ? selectedFiles() : chosen_; }

 private:
  QStringList chosen_;
};

bool SameChoice(const QFont& a, const QFont& b) {
  return a.family() == b.family() && a.styleName() == b.styleName() &&
         a.pointSize() == b.pointSize() && a.bold() == b.bold() && a.italic() == b.italic();
}

}  // namespace

QWidget* QtDialogs::Parent() const {
  return parent_ ? parent_ : QApplication::activeWindow();
}

QMessageBox::StandardButton QtDialogs::Message(const QString& text, BoxKind kind,
                                               QMessageBox::StandardButtons buttons) {
  return CenteredMessageBox(text, kind, buttons);
}

std::optional<QString> QtDialogs::Input(const QString& caption, const QString& prompt,
                                        const QString& shown) {
  return CenteredInputBox(caption, prompt, shown);
}

QString QtDialogs::OpenFile(const QString& caption, const QString& filter) {
  return QFileDialog::getOpenFileName(Parent(), caption, QString(), filter);
}

QStringList QtDialogs::OpenFiles(const QString& filter, const QString& defaultExtension) {
  OpenOrNewDialog d(Parent(), "Open existing or new file", QString(), filter);
  d.setObjectName("OpenDialog");
  // The system's own chooser would refuse a name that does not exist yet.
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  d.setFileMode(QFileDialog::ExistingFiles);
  d.setOption(QFileDialog::ReadOnly, false);
  d.setDefaultSuffix(defaultExtension);
  d.selectNameFilter(d.nameFilters().value(d.nameFilters().size() - 1));
  return d.exec() == QDialog::Accepted ? d.Chosen() : QStringList{};
}

QString QtDialogs::SaveFile(const QString& caption, const QString& filter, const QString& start) {
  return QFileDialog::getSaveFileName(Parent(), caption, start, filter);
}

QString QtDialogs::ChooseFolder(const QString& caption, const QString& start) {
  return QFileDialog::getExistingDirectory(Parent(), caption, start);
}

std::optional<std::pair<int, int>> QtDialogs::Renumber(int start, int step) {
  return AskRenumber(
      start, step,
      [this](const QString& text, BoxKind kind, QMessageBox::StandardButtons buttons) {
        return Message(text, kind, buttons);
      },
      Parent());
}

bool QtDialogs::PrintJob(QPrinter& printer) {
  return ShowPrintDialog(printer, Parent());
}

bool QtDialogs::PrintEditor(QPrinter& printer, bool hasSelection) {
  QPrintDialog d(&printer, Parent());
  d.setOption(QAbstractPrintDialog::PrintSelection, hasSelection);
  d.setOption(QAbstractPrintDialog::PrintToFile, true);
  d.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
  return d.exec() == QDialog::Accepted;
}

bool QtDialogs::Search(TTextSearchDialog& dialog) {
  return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::About(QDialog& box) {
  box.exec();
}

void QtDialogs::Font(FontSpec& spec, const QString& title) {
  // The font as it shows: a family this system lacks stands in as the console's fallback.
  QFont initial = ConsoleQFont(spec.name.toStdString(), spec.size, spec.bold, spec.italic);
  initial.setFamily(QFontInfo(initial).family());
  if (const QString style = MatchingStyle(initial.family(), spec.bold, spec.italic);
      !style.isEmpty())
    initial.setStyleName(style);
  QFontDialog dialog(initial, Parent());
  dialog.setWindowTitle(title);
  dialog.setOptions(QFontDialog::MonospacedFonts | QFontDialog::ScalableFonts |
                    QFontDialog::NonScalableFonts);
  const QFont opened = dialog.currentFont();
  if (dialog.exec() != QDialog::Accepted) return;
  const QFont f = dialog.selectedFont();
  // OK on what the dialog opened with keeps the stored font, even a family shown by a stand-in.
  if (SameChoice(f, opened)) return;
  spec.name = f.family();
  spec.size = f.pointSize() > 0 ? f.pointSize() : spec.size;
  spec.bold = f.bold();
  spec.italic = f.italic();
}

}  // namespace vexil::app
