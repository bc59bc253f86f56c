// The commands on files of the Files, Edit and Utilities menus: open, save as, print, compress,
// decompress, renumber and reformat, the edit commands, and when each may run.

#include <Qsci/qsciprinter.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QTabWidget>

#include "app/main_window.h"
#include "common/vexil/error.h"
#include "convert/converters.h"
#include "convert/format.h"
#include "convert/reformat.h"
#include "convert/renumber.h"
#include "server/server_setup.h"

namespace vexil::app {
namespace {

const char* kSaveFilter =
    "QX-60 BASIC file (*.B60);;QX-60 Subroutine (*.S60);;QX-60 PASCAL file (*.P60);;"
    "RZ-20 BASIC file (*.B20);;RZ-20 Subroutine file (*.S20);;RZ-20 PASCAL file (*.P20);;"
    "QX-80 key file (*.K80);;All files (*)";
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

QString ModelSourceExtension(Model m) {
  switch (m) {
    case Model::RZ20:
      return "B20";
    case Model::QX60:
      return "B60";
    case Model::QX80:
      return "K80";
  }
  return "B60";
}

QString UpperNamePart(const QString& name) {
  const QFileInfo fi(name);
  return fi.dir().filePath(fi.fileName().toUpper());
}

// Prints the editor's lines with one centred header line on every page.
class HeaderPrinter final : public QsciPrinter {
 public:
  explicit HeaderPrinter(QString header)
      : QsciPrinter(QPrinter::HighResolution), header_(std::move(header)) {}
  void formatPage(QPainter& painter, bool drawing, QRect& area, int) override {
    QFont f("Arial");
    f.setPixelSize(13 * resolution() / 96);
    painter.save();
    painter.setFont(f);
    const int h = painter.fontMetrics().height();
    if (drawing) {
      painter.setPen(Qt::black);
      painter.drawText(QRect(area.left(), area.top(), area.width(), h), Qt::AlignHCenter, header_);
    }
    painter.restore();
    area.setTop(area.top() + h * 2);
  }

 private:
  QString header_;
};

}  // namespace

ConversionEnv TVexil2Form::Env(const QString& near) {
  ConversionEnv env;
  env.options = settings_.options;
  env.tokenFile = DefaultServerSetup(ProgramFolder()).tokenFile;
  env.reportError = [this](const ErrorRec& rec) { ConversionErrorReport(rec); };
  env.info = [this](const std::string& s) { WriteStatusBar(QString::fromStdString(s), true); };
  const std::filesystem::path base = QFileInfo(near).absolutePath().toStdString();
  env.targetPath = [this, base](const std::string& bare) {
    return TargetPath(bare, redirection_, base);
  };
  return env;
}

QsciScintilla* TVexil2Form::FocusedEditor() const {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (auto* e = qobject_cast<QsciScintilla*>(w)) return e;
  }
  return nullptr;
}

void TVexil2Form::UpdateEnables() {
  struct Rule {
    const char* id;
    bool (*when)(const TVexil2Form&);
  };
  // Commands that wait for a state; ids of commands not built yet are passed over.
  static const Rule rules[] = {
      {"PrintAction",
       [](const TVexil2Form& f) { return f.ActivePage() && !f.ActivePage()->FileName.isEmpty(); }},
      {"FindAction", [](const TVexil2Form& f) { return f.FocusedEditor() != nullptr; }},
      {"FindNextAction", [](const TVexil2Form& f) { return f.FocusedEditor() != nullptr; }},
      {"ReplaceAction", [](const TVexil2Form& f) { return f.FocusedEditor() != nullptr; }},
  };
  for (const Rule& r : rules) {
    if (QAction* a = Action(r.id)) a->setEnabled(r.when(*this));
  }
}

bool TVexil2Form::Save() {
  TMyTabSheet* page = ActivePage();
  if (!page) return false;
  if (page->FileName.isEmpty()) {
    QString name = dialogs_->SaveFile("Save", kSaveFilter, QString());
    if (name.isEmpty()) {
      if (PageCount() > 1) CloseTab(ActiveIndex(), true, false);
      return false;
    }
    if (QFileInfo(name).suffix().isEmpty())
      name += "." + ModelSourceExtension(settings_.options.model);
    page->FileName = UpperNamePart(name);
    page->FileDate = FileStamp(page->FileName);
    page->FileType = FileTypeOfName(page->FileName);
    UpdateCaption(page);
    ShowPageState();
    panels_[1]->clear();
    ApplyFileType();
  }
  if (!QFileInfo::exists(page->FileName)) {
    // A file of the same name in another case is the one meant.
    if (const auto found = ResolveExistingPath(page->FileName.toStdString()))
      page->FileName = QString::fromStdString(found->string());
  }
  return SaveTab(ActiveIndex());
}

bool TVexil2Form::WriteCopy(TMyTabSheet& page, const QString& name) {
  const QByteArray bytes = page.Bytes();
  try {
    WriteFileReplacing(name.toStdString(),
                       std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 static_cast<size_t>(bytes.size())));
  } catch (const Error& e) {
    dialogs_->Message(QString::fromStdString(e.what()), BoxKind::Error, QMessageBox::Ok);
    return false;
  }
  return true;
}

void TVexil2Form::SaveAs() {
  TMyTabSheet* page = ActivePage();
  if (!page) return;
  const QString start = page->FileName.isEmpty() ? QString() : page->FileName;
  const QString chosen = dialogs_->SaveFile("Save as", kSaveFilter, start);
  if (chosen.isEmpty()) return;
  const QString name = UpperNamePart(chosen);
  if (!WriteCopy(*page, name)) return;
  if (!page->FileName.isEmpty()) return;  // a copy: the tab stays as it was
  page->FileName = name;
  page->FileDate = FileStamp(name);
  page->FileType = FileTypeOfName(name);
  page->SynEdit()->setModified(false);
  UpdateCaption(page);
  ShowPageState();
  ApplyFileType();
}

void TVexil2Form::OpenExecute() {
  const QString ext = ModelSourceExtension(settings_.options.model);
  for (const QString& name : dialogs_->OpenFiles(kOpenFilter, ext))
    LoadFile(name, true);
}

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
  TMyTabSheet* page = ActivePage();
  if (!page || page->FileName.isEmpty()) return;
  TabEditor* e = page->SynEdit();
  HeaderPrinter printer("Vexil2: " + page->FileName);
  printer.setDocName(page->FileName);
  printer.setCreator("Vexil2");
  if (!dialogs_->PrintEditor(printer, e->hasSelectedText())) return;
  int from = -1, to = -1;
  if (printer.QPrinter::printRange() == QPrinter::Selection && e->hasSelectedText()) {
    int c1 = 0, c2 = 0;
    e->getSelection(&from, &c1, &to, &c2);
  }
  // The print font stands in for the editor's while the pages are made.
  QFont font(settings_.printFont.name, settings_.printFont.size);
  font.setStyleHint(QFont::TypeWriter);
  QsciLexer* lexer = e->lexer();
  if (lexer) {
    SetLexerFont(*lexer, font);
  } else {
    e->setFont(font);
  }
  printer.setWrapMode(QsciScintilla::WrapWord);
  const bool ok = printer.printRange(e, from, to) > 0;
  ApplyEditorFont();
  WriteStatusBar(ok ? "Printed " + page->BareCaption() : "Cannot print " + page->BareCaption(),
                 true);
}

void TVexil2Form::CompressExecute() {
  if (ActivePage() && ActivePage()->Modified()) Save();
  QString name;
  if (!FileTabs->isHidden()) {
    name = ActivePage() ? ActivePage()->FileName : QString();
  } else {
    name = AskFileToConvert(kSourceFilter);
  }
  if (name.isEmpty()) return;
  const FoundFile f = FindFile(name.toStdString(), redirection_);
  if (!f.found) {
    dialogs_->Message("File not found!", BoxKind::Error, QMessageBox::Ok);
    return;
  }
  const std::string bare = CompressedNameFor(std::filesystem::path(f.path).filename().string());
  const QString source = QString::fromStdString(f.path);
  const std::string program = Env(source).targetPath(bare);
  try {
    if (CompressSourceFile(f.path, program, Env(source)))
      WriteStatusBar(QString::fromStdString(bare) + " successfully compressed!", true);
  } catch (const Error& e) {
    dialogs_->Message(QString::fromStdString(e.what()), BoxKind::Error, QMessageBox::Ok);
  }
}

void TVexil2Form::DecompressExecute() {
  if (ActivePage() && ActivePage()->Modified()) Save();
  const QString name = AskFileToConvert(kProgramFilter);
  if (name.isEmpty()) return;
  const FoundFile f = FindFile(name.toStdString(), redirection_);
  if (!f.found) {
    dialogs_->Message("File not found!", BoxKind::Error, QMessageBox::Ok);
    return;
  }
  autoHints_ = false;
  statusTimer_.stop();
  try {
    const DecompressResult r = DecompressProgramFile(f.path, Env(QString::fromStdString(f.path)));
    if (r.ok) {
      WriteStatusBar(QFileInfo(QString::fromStdString(r.sourcePath)).fileName() +
                         " successfully decompressed!",
                     false);
      if (ActivePage() && QString::fromStdString(r.sourcePath)
                                  .compare(ActivePage()->FileName, Qt::CaseInsensitive) == 0)
        ReloadActive();
    }
  } catch (const Error& e) {
    dialogs_->Message(QString::fromStdString(e.what()), BoxKind::Error, QMessageBox::Ok);
  }
}

void TVexil2Form::RenumberActive(bool askFile) {
  TMyTabSheet* page = ActivePage();
  if (page && page->Modified()) Save();
  page = ActivePage();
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
  int line = 0, col = 0;
  if (e) e->getCursorPosition(&line, &col);
  const int top = e ? e->firstVisibleLine() : 0;
  const FoundFile f = FindFile(name.toUpper().toStdString(), redirection_);
  if (!f.found) {
    dialogs_->Message("File not found!", BoxKind::Error, QMessageBox::Ok);
    return;
  }
  const QString shown = QFileInfo(QString::fromStdString(f.path)).fileName();
  bool ok = false;
  try {
    if (type == FileTypes::k80) {
      ok = ReformatFile(f.path, Env(QString::fromStdString(f.path)));
      WriteStatusBar(shown + (ok ? " - successfully reformatted" : " - reformatting failed"), true);
    } else {
      const std::optional<std::pair<int, int>> asked = dialogs_->Renumber(100, 10);
      if (!asked) return;
      ok = RenumberFile(f.path, static_cast<uint16_t>(asked->first),
                        static_cast<uint16_t>(asked->second), Env(QString::fromStdString(f.path)));
    }
  } catch (const Error& err) {
    dialogs_->Message(QString::fromStdString(err.what()), BoxKind::Error, QMessageBox::Ok);
    return;
  }
  if (!ok || !page) return;
  if (QString::fromStdString(f.path).compare(page->FileName, Qt::CaseInsensitive) != 0) return;
  ReloadActive();
  e->setFirstVisibleLine(top);
  e->setCursorPosition(line, col);
}

}  // namespace vexil::app
