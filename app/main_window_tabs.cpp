// The file tabs: opening, saving, closing, sorting, reloading, the change check and the typing
// aids' settings.

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "app/crt_widget.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/mru_list.h"
#include "common/vexil/error.h"
#include "convert/converters.h"

namespace vexil::app {
namespace {

// Keeps the editor pages in FileTabs in step with their files and with the rest of the window.
// LoadFile turns a name into a source text, picks or makes a tab and fills it; CloseTab asks about
// unsaved text and removes the page; SaveTab writes one page. LoadFile, CloseTab and SortTabs
// block FileTabs' signals for their final tab switch and then call ShowPageState and ApplyFileType
// themselves, work that currentChanged triggers otherwise. A page's FileDate holds the file stamp
// last seen, so loading and saving must renew it, or CheckFileChanges offers a reload.
const QString kFirstLine = QString("%1 ").arg(100, 5);

bool IsBasicSourceName(const QString& name) {
  return FileTypeOfName(name) == FileTypes::basic;
}

// The name as the file system spells it when a file of that name exists in any case; otherwise
// as given. The tab shows the name part upper-cased either way; on a file system that tells
// case apart, upper-casing the path itself would open or create a different file.
QString FileNameFor(const QString& name) {
  if (QFileInfo::exists(name)) return name;
  if (const auto found = ResolveExistingPath(name.toStdString()))
    return QString::fromStdString(found->string());
  return name;
}

}  // namespace

int TVexil2Form::PageCount() const {
  return FileTabs->count();
}

// Gives null for an index out of range, because QTabWidget::widget does; CloseTab and SaveTab rely
// on this to reject a bad index.
TMyTabSheet* TVexil2Form::Page(int i) const {
  return qobject_cast<TMyTabSheet*>(FileTabs->widget(i));
}

TMyTabSheet* TVexil2Form::ActivePage() const {
  return qobject_cast<TMyTabSheet*>(FileTabs->currentWidget());
}

int TVexil2Form::ActiveIndex() const {
  return FileTabs->currentIndex();
}

int TVexil2Form::IndexOfFile(const QString& fileName) const {
  for (int i = 0; i < PageCount(); ++i) {
    if (Page(i)->FileName.compare(fileName, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

void TVexil2Form::BuildTabs() {
  FileTabs->setMovable(true);  // tabs are dragged to their place
  FileTabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FileTabs->tabBar(), &QWidget::customContextMenuRequested, this,
          &TVexil2Form::TabContextMenu);
  connect(FileTabs, &QTabWidget::currentChanged, this, [this](int) {
    if (closing_ && !ActivePage()) return;
    ShowPageState();
    ApplyFileType();
  });
  tabMenu_ = new QMenu(this);
  tabMenu_->setObjectName("TabMenu");
  for (const char* id : {"CloseFileAction", "CloseOtherAction", "CloseAllAction", "SortTabsAction",
                         "SaveAllAction", "NewFileAction"})
    tabMenu_->addAction(Action(id));

  connect(this, &TVexil2Form::openFileRequested, this,
          [this](const QString& name, bool show) { LoadFile(name, show); });
  connect(this, &TVexil2Form::saveActivePageRequested, this, [this] {
    if (ActivePage() && ActivePage()->Modified()) Save();
  });
  connect(this, &TVexil2Form::reloadActivePageRequested, this, &TVexil2Form::ReloadActive);
  connect(this, &TVexil2Form::conversionErrorAt, this, &TVexil2Form::PlaceCaret);

  // Intervals and slots are set here, but this method starts none of the timers, and
  // autoSaveTimer_ does not get its interval here either.
  enableTimer_.setInterval(200);
  connect(&enableTimer_, &QTimer::timeout, this, &TVexil2Form::UpdateEnables);
  fileChangeTimer_.setInterval(500);
  connect(&fileChangeTimer_, &QTimer::timeout, this, &TVexil2Form::CheckFileChanges);
  connect(&autoSaveTimer_, &QTimer::timeout, this, &TVexil2Form::SaveAllModified);
}

void TVexil2Form::TabContextMenu(const QPoint& pos) {
  const int i = FileTabs->tabBar()->tabAt(pos);
  if (i < 0) return;
  // The clicked tab becomes current before the menu opens, since CloseActive and CloseOther work
  // from the active page.
  FileTabs->setCurrentIndex(i);
  tabMenu_->popup(FileTabs->tabBar()->mapToGlobal(pos));
}

void TVexil2Form::WirePage(TMyTabSheet* page) {
  TabEditor* e = page->SynEdit();
  connect(e, &QsciScintilla::modificationChanged, this, [this, page](bool) {
    UpdateCaption(page);
    if (page == ActivePage()) panels_[1]->setText(page->Modified() ? "*" : "");
  });
  connect(e, &TabEditor::renumberRequested, this, [this] { RenumberActive(false); });
  connect(e, &TabEditor::consoleRequested, this, &TVexil2Form::ShowConsole);
  connect(e, &TabEditor::zoomRequested, this, &TVexil2Form::ZoomEditors);
  connect(e, &TabEditor::filesDropped, this, [this](const QStringList& names) {
    for (const QString& n : names)
      LoadFile(n, true);
  });
}

void TVexil2Form::UpdateCaption(TMyTabSheet* page) {
  const int i = FileTabs->indexOf(page);
  // A page that is not in the tab widget, for example one just removed, has no tab to update.
  if (i < 0) return;
  FileTabs->setTabText(i, page->Caption());
  FileTabs->setTabToolTip(i, page->FileName);
}

void TVexil2Form::ShowPageState() {
  const TMyTabSheet* page = ActivePage();
  panels_[1]->setText(page && page->Modified() ? "*" : "");
  panels_[3]->setText(page ? page->FileName : QString());
}

TMyTabSheet* TVexil2Form::NewTab(const QString& fileName) {
  const ProgramOptions& o = settings_.options;
  // The lambda reads the options through a reference into settings_ whenever it is called, so a
  // changed option also counts in tabs that are already open.
  auto* page = new TMyTabSheet([&o] { return TypingRules{o.autoLn, o.hideLnp, o.showPc}; });
  page->FileName = fileName;
  page->FileType = fileName.isEmpty() ? FileTypes::none : FileTypeOfName(fileName);
  WirePage(page);
  // Taken before the page is added. An unnamed tab that is the first one starts as BASIC with a
  // line number; one opened beside others stays blank and without a type.
  const bool only = PageCount() == 0;
  {
    const QSignalBlocker block(FileTabs);  // the caller activates it when it is ready
    FileTabs->addTab(page, page->Caption());
  }
  QFont font(settings_.editorFont.name, settings_.editorFont.size);
  font.setStyleHint(QFont::TypeWriter);
  page->SynEdit()->setFont(font);
  page->SynEdit()->setMarginsFont(font);
  page->SynEdit()->setTabWidth(std::max(settings_.options.tabWidth, 1));
  // An unnamed page is finished and made current here. For a named one the caller still has to
  // load the text and activate the tab.
  if (fileName.isEmpty()) {
    if (only) {
      page->FileType = FileTypes::basic;
      page->SynEdit()->setText(kFirstLine);
      // kFirstLine is 100 right-aligned in five places plus a space, six characters in all, so the
      // caret lands in column 6, where the statement is typed.
      page->SynEdit()->setCursorPosition(0, static_cast<int>(kFirstLine.size()));
    }
    page->SynEdit()->setModified(false);
    page->SynEdit()->ClearLineMarks();
    page->FileDate = 0;
    const QSignalBlocker block(FileTabs);
    FileTabs->setCurrentWidget(page);
    panels_[3]->setText(page->Caption());
    ApplyFileType();
  }
  UpdateCaption(page);
  return page;
}

// Gives an empty numbered source its first line without marking it modified, so closing the
// untouched page asks nothing. BASIC gets the line in any case, Pascal just while hideLnp is off.
// Text that is already there is left alone.
void TVexil2Form::FillEmptyText(TMyTabSheet& page) {
  const bool numbered = page.FileType == FileTypes::basic ||
                        (page.FileType == FileTypes::pascal && !settings_.options.hideLnp);
  if (!numbered || !page.SynEdit()->text().isEmpty()) return;
  page.SynEdit()->setText(kFirstLine);
  page.SynEdit()->setCursorPosition(0, static_cast<int>(kFirstLine.size()));
  page.SynEdit()->setModified(false);
}

// Brings lexer, word list, font and tab icon in line with the active page's type. A set
// setup_.applySyntax takes the place of the lexer, word list and syntax_ calls; font, icon and
// first line are handled the same way after either route. Without a page the method stops after
// the syntax step.
void TVexil2Form::ApplyFileType() {
  TMyTabSheet* page = ActivePage();
  const FileTypes type = page ? page->FileType : FileTypes::none;
  if (setup_.applySyntax) {
    if (page) setup_.applySyntax(*page, type);
  } else {
    if (page) {
      page->SetLexer(syntax_->LexerFor(type));
      page->SetWordList(type == FileTypes::basic    ? syntax_->BASICToken()
                        : type == FileTypes::k80    ? syntax_->K80Token()
                        : type == FileTypes::pascal ? syntax_->PASCALToken()
                                                    : QStringList{});
    }
    syntax_->ApplyFileType(page ? page->SynEdit() : nullptr, type);
  }
  if (!page) return;
  // A lexer brings its own fonts; the text without one keeps the editor font.
  if (!page->SynEdit()->lexer()) {
    QFont font(settings_.editorFont.name, settings_.editorFont.size);
    font.setStyleHint(QFont::TypeWriter);
    page->SynEdit()->setFont(font);
  }
  const int i = FileTabs->indexOf(page);
  // SP_CustomBase serves as the mark for "no icon" and is turned into an empty QIcon below.
  const QStyle::StandardPixmap icon = type == FileTypes::basic    ? QStyle::SP_FileIcon
                                      : type == FileTypes::pascal ? QStyle::SP_FileLinkIcon
                                                                  : QStyle::SP_CustomBase;
  FileTabs->setTabIcon(i, icon == QStyle::SP_CustomBase ? QIcon() : style()->standardIcon(icon));
  FillEmptyText(*page);
}

// Finds the text file to edit for a name. A text is its own source, a program is decompressed to
// one, and the remaining kind maps to a .K80 file at the target path. No value means that there is
// nothing to open, and LoadFile then gives up before it touches a tab.
std::optional<QString> TVexil2Form::SourceOfProgram(const QString& fileName) {
  const OpenKind kind = OpenKindOf(fileName);
  if (kind == OpenKind::text) return fileName;
  const ConversionEnv env = Env(fileName);
  auto decompress = [&]() -> std::optional<QString> {
    try {
      const DecompressResult r = DecompressProgramFile(fileName.toStdString(), env);
      if (!r.ok) return std::nullopt;
      return QString::fromStdString(r.sourcePath);
    } catch (const Error& e) {
      dialogs_->Message(QString::fromStdString(e.what()), BoxKind::Error, QMessageBox::Ok);
      return std::nullopt;
    }
  };
  if (kind == OpenKind::program) return decompress();
  // completeBaseName drops just the last suffix, so A.B.OBJ becomes A.B.K80.
  const QString bare = QFileInfo(fileName).completeBaseName() + ".K80";
  const QString source = QString::fromStdString(env.targetPath(bare.toStdString()));
  // The tests run from left to right, so the question comes up only for a file that exists while
  // createK80 is off. Answering No opens the existing file as it is.
  if (!QFileInfo::exists(source) || settings_.options.createK80 ||
      dialogs_->Message("File " + QFileInfo(source).fileName() +
                            " exists and may contain comments.\n\rOverwrite anyway?",
                        BoxKind::Confirmation,
                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
    if (!decompress()) return std::nullopt;
  }
  return source;
}

bool TVexil2Form::LoadFile(const QString& requested, bool show) {
  if (requested.isEmpty()) return false;
  QString fileName = FileNameFor(requested);
  const std::optional<QString> source = SourceOfProgram(fileName);
  if (!source) return false;
  // Looked up again because the source can be another file than the one requested. The tabs are
  // searched for this final name.
  fileName = FileNameFor(*source);

  TMyTabSheet* page = nullptr;
  if (PageCount() == 1 && Page(0)->FileName.isEmpty()) {
    page = Page(0);
  } else if (const int i = IndexOfFile(fileName); i >= 0) {
    page = Page(i);
    FileTabs->setCurrentIndex(i);
    if (page->Modified()) {
      const QMessageBox::StandardButton b = dialogs_->Message(
          QString("Save modifications in %1?").arg(page->BareCaption()), BoxKind::Warning,
          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // Cancel leaves the tab and its text as they were. After No the load goes on and replaces
      // the edited text with the file's.
      if (b == QMessageBox::Cancel) return false;
      if (b == QMessageBox::Yes) Save();
    }
  } else {
    page = NewTab(fileName);
  }
  page->FileName = fileName;
  page->FileType = FileTypeOfName(fileName);
  TabEditor* e = page->SynEdit();
  e->setUpdatesEnabled(false);
  if (QFileInfo(fileName).isFile()) {
    if (!page->LoadLines(fileName)) {
      WriteStatusBar("Cannot read " + fileName, true);
      e->clear();
    }
    e->setModified(false);
  } else {
    e->clear();
    e->setModified(false);
    // A BASIC file that does not exist yet gets its first line here and counts as modified, so
    // closing it offers to save. With autoLn off, ApplyFileType below fills in the same line
    // through FillEmptyText, but unmodified.
    if (settings_.options.autoLn && IsBasicSourceName(fileName)) {
      e->setText(kFirstLine);
      e->setCursorPosition(0, static_cast<int>(kFirstLine.size()));
      e->setModified(true);
    }
  }
  e->ClearLineMarks();
  e->setUpdatesEnabled(true);
  {
    // currentChanged would run before the stamp and the caption are set, so it is held back; the
    // calls further down do its work.
    const QSignalBlocker block(FileTabs);
    FileTabs->setCurrentWidget(page);
  }
  if (show) {
    ShowEditor();
    e->setFocus();
  }
  page->FileDate = FileStamp(fileName);
  UpdateCaption(page);
  ShowPageState();
  panels_[1]->clear();
  // Needs the page to be current already, as it works on ActivePage.
  ApplyFileType();
  return true;
}

// Returns true when the page is gone and false when it stays: for a bad index, after Cancel, or
// when it is still modified after the save.
bool TVexil2Form::CloseTab(int index, bool withCancel, bool toRecent) {
  TMyTabSheet* page = Page(index);
  if (!page) return false;
  // Save() takes no index, so the page to be saved has to be the current one.
  FileTabs->setCurrentIndex(index);
  if (page->Modified()) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel) buttons |= QMessageBox::Cancel;
    const QMessageBox::StandardButton b = dialogs_->Message(
        QString("Save modifications in %1?").arg(page->BareCaption()), BoxKind::Warning, buttons);
    if (b == QMessageBox::Cancel) return false;
    if (b == QMessageBox::Yes) {
      Save();
      // The save may have closed it already (a cancelled dialog) or left it modified.
      if (FileTabs->indexOf(page) < 0) return true;
      if (page->Modified()) return false;
    }
  }
  // Unnamed pages are left out. With toRecent off, a name goes to the recent list only if the load
  // option is not kAll.
  if ((toRecent || settings_.loadOption != LoadOption::kAll) && mruList_ &&
      !page->FileName.isEmpty())
    mruList_->AddItem(page->FileName);
  const int at = FileTabs->indexOf(page);
  {
    const QSignalBlocker block(FileTabs);
    FileTabs->removeTab(at);
  }
  // The completion must let go of this editor before the page is deleted, or it would keep a
  // pointer to a dead widget.
  if (syntax_->Completion().Editor() == page->SynEdit()) syntax_->Completion().Attach(nullptr);
  // deleteLater waits for the event loop, so the page can still be used on the next line to take
  // its lexer off.
  page->deleteLater();
  page->SynEdit()->setLexer(nullptr);
  // There is always a tab left: closing the last one puts an unnamed one in its place.
  if (PageCount() == 0) {
    NewTab();
  } else {
    const QSignalBlocker block(FileTabs);
    // The right-hand neighbour moves into the free place. Closing index 2 of three tabs gives
    // min(2, 1), so the new last tab becomes current.
    FileTabs->setCurrentIndex(std::min(at, PageCount() - 1));
  }
  ShowPageState();
  if (!closing_) ApplyFileType();
  if (FileTabs->isVisible() && ActivePage()) ActivePage()->SynEdit()->setFocus();
  return true;
}

bool TVexil2Form::SaveTab(int index) {
  TMyTabSheet* page = Page(index);
  if (!page || page->FileName.isEmpty()) return false;
  // Trimming comes before Bytes(), so the file receives the trimmed text.
  page->TrimForSave();
  const QByteArray bytes = page->Bytes();
  try {
    WriteFileReplacing(page->FileName.toStdString(),
                       std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 static_cast<size_t>(bytes.size())));
  } catch (const Error& e) {
    dialogs_->Message(QString::fromStdString(e.what()), BoxKind::Error, QMessageBox::Ok);
    return false;
  }
  page->SynEdit()->MarkLinesSaved();
  page->SynEdit()->setModified(false);
  UpdateCaption(page);
  if (page == ActivePage()) panels_[1]->clear();
  page->FileType = FileTypeOfName(page->FileName);
  // The stamp is read after the write; with the old one, CheckFileChanges would take this save for
  // a change from outside.
  page->FileDate = FileStamp(page->FileName);
  // A saved redirection file takes effect at once, in the window's own table and on the bus.
  if (QFileInfo(page->FileName).suffix().compare("RED", Qt::CaseInsensitive) == 0) {
    redirection_.LoadRedirection(page->FileName.toStdString());
    bus_->ReloadRedirection(page->FileName.toStdString());
  }
  return true;
}

// Unnamed pages are passed over, so no file name is asked for when the auto-save timer calls this.
// A failed save does not stop the others.
void TVexil2Form::SaveAllModified() {
  for (int i = 0; i < PageCount(); ++i) {
    if (Page(i)->Modified() && !Page(i)->FileName.isEmpty()) SaveTab(i);
  }
}

void TVexil2Form::ReloadActive() {
  TMyTabSheet* page = ActivePage();
  if (!page || page->FileName.isEmpty()) return;
  page->LoadLines(page->FileName);
  page->SynEdit()->ClearLineMarks();
  page->FileDate = FileStamp(page->FileName);
  page->SynEdit()->setModified(false);
}

void TVexil2Form::SortTabs() {
  if (PageCount() < 2) return;
  const QString active = ActivePage()->BareCaption();
  auto key = [this](int i) { return Page(i)->BareCaption().toUpper(); };
  FileTabs->setUpdatesEnabled(false);
  {
    const QSignalBlocker block(FileTabs);
    // Selection sort from the right: the greatest caption in 0..k moves to place k. With C, A, B
    // the first round moves C to the end, and the second finds A, B in order.
    for (int k = PageCount() - 1; k >= 1; --k) {
      int best = 0;
      for (int i = 1; i <= k; ++i) {
        if (key(i) > key(best)) best = i;
      }
      // The blocker silences FileTabs, not its tab bar, so the tab widget still hears of the move
      // and takes the page along.
      FileTabs->tabBar()->moveTab(best, k);
    }
    for (int i = 0; i < PageCount(); ++i) {
      if (Page(i)->BareCaption() == active) {
        FileTabs->setCurrentIndex(i);
        break;
      }
    }
  }
  FileTabs->setUpdatesEnabled(true);
  ShowPageState();
  ApplyFileType();
}

void TVexil2Form::CloseActive() {
  if (ActiveIndex() >= 0) CloseTab(ActiveIndex(), true, true);
  ApplyFileType();
}

void TVexil2Form::CloseAll() {
  FileTabs->setUpdatesEnabled(false);
  // Going from the last tab down keeps the indexes still to come valid. The unnamed tab that
  // CloseTab adds after the last page appears when the loop is at its end, so it stays.
  for (int i = PageCount() - 1; i >= 0; --i)
    CloseTab(i, false, true);
  FileTabs->setUpdatesEnabled(true);
}

void TVexil2Form::CloseOther() {
  TMyTabSheet* keep = ActivePage();
  FileTabs->setUpdatesEnabled(false);
  for (int i = PageCount() - 1; i >= 0; --i) {
    if (Page(i) != keep) CloseTab(i, false, true);
  }
  // CloseTab makes other tabs current on its way, so the kept page is activated again.
  FileTabs->setCurrentWidget(keep);
  FileTabs->setUpdatesEnabled(true);
}

void TVexil2Form::NewFileExecute() {
  NewTab();
  FileTabs->setCurrentIndex(PageCount() - 1);
  Save();
}

void TVexil2Form::CheckFileChanges() {
  // Files the handheld is writing are not offered while it holds them open.
  if (bus_->OpenFileCount() > 0) return;
  for (int i = 0; i < PageCount(); ++i) {
    TMyTabSheet* page = Page(i);
    if (page->FileName.isEmpty()) continue;
    const qint64 now = FileStamp(page->FileName);
    if (now == page->FileDate) continue;
    // The message box runs its own event loop; with the timer still going, the same check would
    // start again behind the open question.
    fileChangeTimer_.stop();
    page->FileDate = now;  // asked once, whatever the answer
    if (dialogs_->Message("File " + page->Caption() + " has changed - reload?",
                          BoxKind::Confirmation,
                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
      LoadFile(page->FileName, true);
      // LoadFile stored the stamp it found after reading. Going back to the earlier one means that
      // a file written while the question was open is asked about again.
      page->FileDate = now;
    }
    fileChangeTimer_.start();
  }
}

void TVexil2Form::PlaceCaret(const QString& fileName, int row, int col) {
  const int i = IndexOfFile(fileName);
  if (i < 0) return;
  FileTabs->setCurrentIndex(i);
  TabEditor* e = Page(i)->SynEdit();
  e->setCursorPosition(std::max(row - 1, 0), std::max(col, 0));
  e->ensureCursorVisible();
  e->setFocus();
}

void TVexil2Form::ZoomEditors(int steps) {
  FontSpec& f = settings_.editorFont;
  // Just the sign of steps counts: -3 shrinks by one point, like -1. Shrinking stops at size 2.
  if (steps < 0 && f.size <= 2) return;
  f.size += steps < 0 ? -1 : 1;
  ApplyEditorFont();
}

void TVexil2Form::ApplyEditorFont() {
  QFont font(settings_.editorFont.name, settings_.editorFont.size);
  font.setStyleHint(QFont::TypeWriter);
  font.setBold(settings_.editorFont.bold);
  font.setItalic(settings_.editorFont.italic);
  syntax_->SetFont(font);
  for (int i = 0; i < PageCount(); ++i) {
    TabEditor* e = Page(i)->SynEdit();
    if (!e->lexer()) e->setFont(font);
    e->setMarginsFont(font);
    // The width is measured from six digits in the margin font, so it has to follow
    // setMarginsFont.
    e->setMarginWidth(0, "000000");
  }
}

void TVexil2Form::ApplyTabWidth() {
  // The width is at least 1, so an option of 0 gives tab stops one column apart.
  for (int i = 0; i < PageCount(); ++i)
    Page(i)->SynEdit()->setTabWidth(std::max(settings_.options.tabWidth, 1));
}

}  // namespace vexil::app
