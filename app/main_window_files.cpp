// SPDX-License-Identifier: GPL-3.0-or-later
// The commands on files of the Files, Edit and Utilities menus: open, save as, print, compress,
// decompress, renumber and reformat, the edit commands, and when each may run.

#include <Qsci/qsciprinter.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTabWidget>

#include "app/editor_tabs.h"
#include "app/main_window.h"
#include "common/vexil/error.h"
#include "convert/converters.h"
#include "convert/format.h"
#include "convert/reformat.h"
#include "convert/renumber.h"
#include "server/server_setup.h"

namespace vexil::app {
namespace {

const char* kOpenFilter =
    "QX-60 BASIC file (*.B60);;QX-60 subroutine (*.S60);;QX-60 PASCAL file (*.P60);;"
    "QX-60 program file (*.C60);;RZ-20 BASIC file (*.B20);;RZ-20 PASCAL file (*.P20);;"
    "RZ-20 program file (*.C20);;QX-80 key file (*.K80);;QX-80 program file (*.B80);;"
    "All files (*)";
const char* kSourceFilter =
    "QX-60 BASIC file (*.B60);;QX-60 Subroutine file (*.S60);;QX-60 PASCAL file (*.P60);;"
    "RZ-20 BASIC file (*.B20);;RZ-20 Subroutine file (*.S20);;RZ-20 PASCAL file (*.P20);;"
    "QX-80 key-file (*.K80)";
const char* kProgramFilter =
    "QX-60 program file (*.C60);;RZ-20 program file (*.C20);;QX-60/RZ-20 program file (*.PGM);;"
    "QX-80 program file (*.B80)";

// Prints the editor's lines with one centred header line on every page.
class HeaderPrinter final : public QsciPrinter {
 public:
  // The base class is given high resolution, so sizes in formatPage have to be scaled from the
  // printer's resolution and cannot be fixed pixel counts.
  explicit HeaderPrinter(QString header)
      : QsciPrinter(QPrinter::HighResolution), header_(std::move(header)) {}
  // Called for each page, also when a page is only being measured and drawing is false. The text
  // is painted only when drawing, but the area shrinks in both cases; otherwise the measured page
  // breaks would not match the printed ones.
  void formatPage(QPainter& painter, bool drawing, QRect& area, int) override {
    QFont f("Arial");
    // Scales a height of 13 pixels at 96 dpi to the printer: at 600 dpi, 13 * 600 / 96 gives 81 in
    // whole pixels.
    f.setPixelSize(13 * resolution() / 96);
    painter.save();
    painter.setFont(f);
    const int h = painter.fontMetrics().height();
    if (drawing) {
      painter.setPen(Qt::black);
      painter.drawText(QRect(area.left(), area.top(), area.width(), h), Qt::AlignHCenter, header_);
    }
    painter.restore();
    // Leaves two header heights free at the top: one for the line itself and one as a gap before
    // the text.
    area.setTop(area.top() + h * 2);
  }

 private:
  QString header_;
};

}  // namespace

// Walks from the focused widget up through its parents, so focus on a child inside an editor still
// counts as that editor. Null means that no editor has the focus, which also covers the case of no
// focused widget at all.
QsciScintilla* TVexil2Form::FocusedEditor() const {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (auto* e = qobject_cast<QsciScintilla*>(w)) return e;
  }
  return nullptr;
}

// Evaluates each rule against the present state and sets the action to match. To make another
// command wait for a state, add a row to the table; its lambda must capture nothing, since it is
// stored as a plain function pointer.
void TVexil2Form::UpdateEnables() {
  struct Rule {
    const char* id;
    bool (*when)(const TVexil2Form&);
  };
  // Commands that wait for a state; ids of commands not built yet are passed over.
  static const Rule rules[] = {
      {"PrintAction",
       [](const TVexil2Form& f) {
         return f.tabs_->ActivePage() && !f.tabs_->ActivePage()->FileName.isEmpty();
       }},
      {"FindAction", [](const TVexil2Form& f) { return f.FocusedEditor() != nullptr; }},
      {"FindNextAction", [](const TVexil2Form& f) { return f.FocusedEditor() != nullptr; }},
      {"ReplaceAction", [](const TVexil2Form& f) { return f.FocusedEditor() != nullptr; }},
  };
  for (const Rule& r : rules) {
    if (QAction* a = Action(r.id)) a->setEnabled(r.when(*this));
  }
}

void TVexil2Form::OpenExecute() {
  const QString ext = ModelSourceExtension(settings_.options.model);
  for (const QString& name : dialogs_->OpenFiles(kOpenFilter, ext))
    tabs_->LoadFile(name, true);
}

// Returns an empty name both when the user cancels and when the choice is not an existing regular
// file. The second case has already been reported here, so callers just stop on an empty name
// without a message of their own.
QString TVexil2Form::AskFileToConvert(const QString& filter) {
  const QString name = dialogs_->OpenFile("Choose a file", filter);
  if (name.isEmpty()) return {};
  if (!QFileInfo(name).isFile()) {
    dialogs_->Message("File not found!", BoxKind::Error, QMessageBox::Ok);
    return {};
  }
  return name;
}

void TVexil2Form::PrintExecute() {
  TMyTabSheet* page = tabs_->ActivePage();
  // The same condition as the rule for PrintAction, checked again because the code below uses the
  // page and its file name freely.
  if (!page || page->FileName.isEmpty()) return;
  TabEditor* e = page->SynEdit();
  HeaderPrinter printer("Vexil2: " + page->FileName);
  // The dialog proposes the document's name for a PDF file; with no printer there is only the
  // file, and it goes beside the source.
  const QFileInfo source(page->FileName);
  printer.setDocName(source.completeBaseName());
  printer.setCreator("Vexil2");
  if (QPrinterInfo::availablePrinterNames().isEmpty())
    printer.setOutputFileName(source.dir().filePath(source.completeBaseName() + ".pdf"));
  if (!dialogs_->PrintEditor(printer, e->hasSelectedText())) return;
  // Minus one for both ends makes printRange print the whole document; only a chosen selection
  // replaces them.
  int from = -1, to = -1;
  // The base class is named because QsciPrinter has its own printRange, which prints lines and
  // hides the getter of QPrinter.
  if (printer.QPrinter::printRange() == QPrinter::Selection && e->hasSelectedText()) {
    int c1 = 0, c2 = 0;
    // Only the line numbers go on to the printer, so a selection that starts or ends within a line
    // prints that whole line.
    e->getSelection(&from, &c1, &to, &c2);
  }
  // The print font stands in for the editor's while the pages are made.
  QFont font(settings_.printFont.name, settings_.printFont.size);
  font.setStyleHint(QFont::TypeWriter);
  QsciLexer* lexer = e->lexer();
  // With a lexer the styles carry their own fonts, so the print font has to be set there; the
  // editor's font matters only without one.
  if (lexer) {
    SetLexerFont(*lexer, font);
  } else {
    e->setFont(font);
  }
  printer.setWrapMode(QsciScintilla::WrapWord);
  const bool ok = printer.printRange(e, from, to) > 0;
  // Puts the editor's font back in place of the print font. It comes before the result is reported
  // and runs after a failed print too, so the tabs never stay in the print font.
  tabs_->ApplyEditorFont();
  WriteStatusBar(ok ? "Printed " + page->BareCaption() : "Cannot print " + page->BareCaption(),
                 true);
}

void TVexil2Form::CompressExecute() {
  // The conversion works from the file on disk, so unsaved edits have to be written first.
  if (tabs_->ActivePage() && tabs_->ActivePage()->Modified()) tabs_->Save();
  QString name;
  // With the tabs visible the active tab's file is taken without asking; the file dialog appears
  // only while they are hidden. No active tab, or one without a name, ends the command quietly.
  if (!tabs_->Widget()->isHidden()) {
    name = tabs_->ActivePage() ? tabs_->ActivePage()->FileName : QString();
  } else {
    name = AskFileToConvert(kSourceFilter);
  }
  if (name.isEmpty()) return;
  // From here on the path that was found is used and not the name asked for, since the redirection
  // table takes part in the lookup.
  const FoundFile f = FindFile(name.toStdString(), tabs_->Redirection());
  if (!f.found) {
    dialogs_->Message("File not found!", BoxKind::Error, QMessageBox::Ok);
    return;
  }
  const std::string bare = CompressedNameFor(std::filesystem::path(f.path).filename().string());
  const QString source = QString::fromStdString(f.path);
  const std::string program = tabs_->Env(source).targetPath(bare);
  try {
    // A success message needs a true result. A false one adds no message here, while an Error is
    // shown in a box.
    if (CompressSourceFile(f.path, program, tabs_->Env(source)))
      WriteStatusBar(QString::fromStdString(bare) + " successfully compressed!", true);
  } catch (const Error& e) {
    dialogs_->Message(QString::fromStdString(e.what()), BoxKind::Error, QMessageBox::Ok);
  }
}

void TVexil2Form::DecompressExecute() {
  if (tabs_->ActivePage() && tabs_->ActivePage()->Modified()) tabs_->Save();
  const QString name = AskFileToConvert(kProgramFilter);
  if (name.isEmpty()) return;
  const FoundFile f = FindFile(name.toStdString(), tabs_->Redirection());
  if (!f.found) {
    dialogs_->Message("File not found!", BoxKind::Error, QMessageBox::Ok);
    return;
  }
  autoHints_ = false;
  statusTimer_.stop();
  try {
    const DecompressResult r =
        DecompressProgramFile(f.path, tabs_->Env(QString::fromStdString(f.path)));
    if (r.ok) {
      WriteStatusBar(QFileInfo(QString::fromStdString(r.sourcePath)).fileName() +
                         " successfully decompressed!",
                     false);
      // The decompressed source may be the very file open in the active tab, which would then show
      // old text. The paths are compared without regard to case, and the tab is reloaded only on a
      // match.
      if (tabs_->ActivePage() &&
          QString::fromStdString(r.sourcePath)
                  .compare(tabs_->ActivePage()->FileName, Qt::CaseInsensitive) == 0)
        tabs_->ReloadActive();
    }
  } catch (const Error& e) {
    dialogs_->Message(QString::fromStdString(e.what()), BoxKind::Error, QMessageBox::Ok);
  }
}

// Renumbers a BASIC or other numbered source, or reformats a key file, on disk and then brings the
// active tab up to date. With askFile the user picks the file; otherwise it is the active tab's.
void TVexil2Form::RenumberActive(bool askFile) {
  TMyTabSheet* page = tabs_->ActivePage();
  if (page && page->Modified()) tabs_->Save();
  // Fetched again after the save, so that everything below works with the page that is active now.
  page = tabs_->ActivePage();
  QString name;
  FileTypes type = page ? page->FileType : FileTypes::none;
  if (askFile) {
    name = AskFileToConvert(kSourceFilter);
    if (name.isEmpty()) return;
    type = FileTypeOfName(name);  // the chosen file's kind, not the tab's
  } else {
    name = page ? page->FileName : QString();
  }
  if (type == FileTypes::none || name.isEmpty()) return;
  TabEditor* e = page ? page->SynEdit() : nullptr;
  // Cursor and scroll position are taken before the file is rewritten, because the reload further
  // down replaces the text they belong to.
  int line = 0, col = 0;
  if (e) e->getCursorPosition(&line, &col);
  const int top = e ? e->firstVisibleLine() : 0;
  const FoundFile f = FindFile(name.toUpper().toStdString(), tabs_->Redirection());
  if (!f.found) {
    dialogs_->Message("File not found!", BoxKind::Error, QMessageBox::Ok);
    return;
  }
  const QString shown = QFileInfo(QString::fromStdString(f.path)).fileName();
  bool ok = false;
  try {
    // Key files are reformatted without a question; the other types ask for two numbers, proposed
    // as 100 and 10, and pass them on in the order the dialog returns them.
    if (type == FileTypes::k80) {
      ok = ReformatFile(f.path, tabs_->Env(QString::fromStdString(f.path)));
      WriteStatusBar(shown + (ok ? " - successfully reformatted" : " - reformatting failed"), true);
    } else {
      const std::optional<std::pair<int, int>> asked = dialogs_->Renumber(100, 10);
      // Cancelling leaves the file unrenumbered, but a modified tab has already been saved by
      // then.
      if (!asked) return;
      ok = RenumberFile(f.path, static_cast<uint16_t>(asked->first),
                        static_cast<uint16_t>(asked->second),
                        tabs_->Env(QString::fromStdString(f.path)));
    }
  } catch (const Error& err) {
    dialogs_->Message(QString::fromStdString(err.what()), BoxKind::Error, QMessageBox::Ok);
    return;
  }
  if (!ok || !page) return;
  // A file picked in the dialog need not be the one in the active tab. Without this check the tab
  // would be reloaded and its cursor moved for a change made to another file.
  if (QString::fromStdString(f.path).compare(page->FileName, Qt::CaseInsensitive) != 0) return;
  tabs_->ReloadActive();
  // Restores the view by line and column number. The cursor therefore returns to the same place on
  // the page, even if the text there has changed.
  e->setFirstVisibleLine(top);
  e->setCursorPosition(line, col);
}

}  // namespace vexil::app
