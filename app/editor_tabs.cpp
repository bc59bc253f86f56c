// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor_tabs.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <vector>

#include "app/mru_list.h"
#include "app/window_dialogs.h"
#include "common/vexil/error.h"
#include "convert/converters.h"
#include "server/server_setup.h"
#include "server/versions.h"

namespace vexil::app {
namespace {

// 100 right-aligned in five columns plus a blank: two spaces, "100", one space, six characters in
// all. Setting the caret to the string's size therefore puts it where the first statement is
// typed.
const QString kFirstLine = QString("%1 ").arg(100, 5);
constexpr int kMinutesMs = 60'000;

const char* kSaveFilter =
    "QX-60 BASIC file (*.B60);;QX-60 Subroutine (*.S60);;QX-60 PASCAL file (*.P60);;"
    "RZ-20 BASIC file (*.B20);;RZ-20 Subroutine file (*.S20);;RZ-20 PASCAL file (*.P20);;"
    "QX-80 key file (*.K80);;All files (*)";

// The contents a save is about to replace stay as a version; a version that cannot be kept never
// stops the save, the status bar tells why.
void KeepEarlier(const QString& name, const ProgramOptions& o, EditorTabs& tabs) {
  // Has to run before the file is written, since it keeps what is on disk at that moment. A
  // version that was not kept but came with no problem text is passed over silently.
  const std::filesystem::path file = name.toStdString();
  const KeepOutcome kept =
      KeepVersion(file, Replacement::kByRename, LimitsOf(o.keepVersions, o.versionsMB));
  if (!kept.kept && !kept.problem.empty())
    emit tabs.statusMessage(QString::fromStdString(NoVersionKept(file, kept)), true);
}

bool IsBasicSourceName(const QString& name) {
  return FileTypeOfName(name) == FileTypes::basic;
}

// The name as the file system spells it when a file of that name exists in any case; otherwise
// as given. The tab shows the name part upper-cased either way; on a file system that tells
// case apart, upper-casing the path itself would open or create a different file.
QString FileNameFor(const QString& name) {
  // The exact spelling wins, so where two files differ in case only, the requested one is taken.
  // The search in any case runs only after that fails, for example when "Game.b60" is asked for
  // and "GAME.B60" is on disk.
  if (QFileInfo::exists(name)) return name;
  if (const auto found = ResolveExistingPath(name.toStdString()))
    return QString::fromStdString(found->string());
  return name;
}

// Folders keep their case, because only the last component is changed: /src/game.b60 becomes
// /src/GAME.B60.
QString UpperNamePart(const QString& name) {
  const QFileInfo fi(name);
  return fi.dir().filePath(fi.fileName().toUpper());
}

}  // namespace

// Returned without the dot; the save paths add "." themselves when the chosen name has no suffix.
// The return after the switch catches a value outside the enumeration.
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

EditorTabs::EditorTabs(QWidget& parent, AppSettings& settings, WindowDialogs& dialogs,
                       std::function<bool()> filesHeld,
                       std::function<void(TMyTabSheet&, FileTypes)> applySyntax)
    : settings_(settings),
      dialogs_(dialogs),
      filesHeld_(std::move(filesHeld)),
      applySyntax_(std::move(applySyntax)),
      widget_(new QTabWidget(&parent)),
      syntax_(std::make_unique<EditorSyntax>(DefaultServerSetup(ProgramFolder()).tokenFile)) {
  widget_->setObjectName("FileTabs");
  widget_->setDocumentMode(true);
  widget_->hide();
  widget_->setMovable(true);  // tabs are dragged to their place
  widget_->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(widget_->tabBar(), &QWidget::customContextMenuRequested, this,
          &EditorTabs::TabContextMenu);
  // During shutdown the last page can already be gone when this signal arrives; returning then
  // keeps the handler from announcing an empty state and reconfiguring the syntax side.
  connect(widget_, &QTabWidget::currentChanged, this, [this](int) {
    if (closing_ && !ActivePage()) return;
    ShowPageState();
    ApplyFileType();
  });
  tabMenu_ = new QMenu(widget_);
  tabMenu_->setObjectName("TabMenu");
  redirection_.LoadRedirection(DefaultServerSetup(ProgramFolder()).redirectionFile);
  fileChangeTimer_.setInterval(500);
  connect(&fileChangeTimer_, &QTimer::timeout, this, &EditorTabs::CheckFileChanges);
  connect(&autoSaveTimer_, &QTimer::timeout, this, &EditorTabs::SaveAllModified);
  // Connected to the object's own signal, so ReportConversionError moves the caret through
  // PlaceCaret just as an outside listener would be told of the place. The call is direct, so the
  // caret is placed before the emit returns.
  connect(this, &EditorTabs::conversionErrorAt, this, &EditorTabs::PlaceCaret);
}

EditorTabs::~EditorTabs() {
  // The editors let go of the shared lexers before those go with the syntax side.
  for (int i = 0; i < PageCount(); ++i)
    Page(i)->SynEdit()->setLexer(nullptr);
}

// QMenu does not take ownership of an added action, so the action's owner must keep it alive as
// long as it is to be shown.
void EditorTabs::AddToTabMenu(QAction* action) {
  tabMenu_->addAction(action);
}

void EditorTabs::MakeRecentList(QMenu* parentMenu, SettingsStore* store) {
  // The maximum first, so that all twenty are loaded.
  mruList_ = std::make_unique<TMRUList>();
  mruList_->SetMaxItems(20);
  mruList_->SetParentMenu(parentMenu);
  mruList_->SetRegistryPath(store, "MRU");
  mruList_->SetShowFullPath(true);
  mruList_->onClick = [this](const QString& name) { LoadFile(name, true); };
}

void EditorTabs::StartWatching() {
  fileChangeTimer_.start();
}

// Call before the tabs are taken down. The stopped timers can no longer open a reload question or
// start a save, and closing_ makes CloseTab skip the syntax setup for the next page.
void EditorTabs::BeginClose() {
  closing_ = true;
  fileChangeTimer_.stop();
  autoSaveTimer_.stop();
}

// Zero or a negative number switches automatic saving off. Starting a running timer restarts it,
// so a new setting counts from now: 5 minutes gives an interval of 300,000 ms.
void EditorTabs::SetAutoSave(int minutes) {
  if (minutes > 0) {
    autoSaveTimer_.start(minutes * kMinutesMs);
  } else {
    autoSaveTimer_.stop();
  }
}

QString EditorTabs::ActiveFileName() const {
  const TMyTabSheet* page = ActivePage();
  return page ? page->FileName : QString();
}

void EditorTabs::SaveActiveIfModified() {
  if (ActivePage() && ActivePage()->Modified()) Save();
}

int EditorTabs::PageCount() const {
  return widget_->count();
}

// Gives nullptr for an index out of range, since QTabWidget returns no widget there; CloseTab and
// SaveTab rely on that for their first check.
TMyTabSheet* EditorTabs::Page(int i) const {
  return qobject_cast<TMyTabSheet*>(widget_->widget(i));
}

TMyTabSheet* EditorTabs::ActivePage() const {
  return qobject_cast<TMyTabSheet*>(widget_->currentWidget());
}

int EditorTabs::ActiveIndex() const {
  return widget_->currentIndex();
}

// Case is ignored, so a file requested in another spelling finds its open tab instead of getting a
// second one. Returns -1 when no tab holds the file.
int EditorTabs::IndexOfFile(const QString& fileName) const {
  for (int i = 0; i < PageCount(); ++i) {
    if (Page(i)->FileName.compare(fileName, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

void EditorTabs::TabContextMenu(const QPoint& pos) {
  const int i = widget_->tabBar()->tabAt(pos);
  // tabAt gives -1 for a click beside the tabs; no menu appears then.
  if (i < 0) return;
  // The clicked tab becomes the active one first, because commands such as CloseActive work on the
  // active page and know nothing of the click position.
  widget_->setCurrentIndex(i);
  tabMenu_->popup(widget_->tabBar()->mapToGlobal(pos));
}

void EditorTabs::WirePage(TMyTabSheet* page) {
  TabEditor* e = page->SynEdit();
  // A page in the background can change state too, for instance when SaveAllModified writes it.
  // Its caption follows in any case, but the window's mark is changed for the active page only.
  connect(e, &QsciScintilla::modificationChanged, this, [this, page](bool) {
    UpdateCaption(page);
    if (page == ActivePage()) emit modifiedMarkShown(page->Modified() ? "*" : "");
  });
  connect(e, &TabEditor::renumberRequested, this, &EditorTabs::renumberRequested);
  connect(e, &TabEditor::consoleRequested, this, &EditorTabs::consoleWanted);
  connect(e, &TabEditor::zoomRequested, this, &EditorTabs::ZoomEditors);
  connect(e, &TabEditor::filesDropped, this, [this](const QStringList& names) {
    for (const QString& n : names)
      LoadFile(n, true);
  });
}

void EditorTabs::UpdateCaption(TMyTabSheet* page) {
  const int i = widget_->indexOf(page);
  // A page taken out by CloseTab lives on until its deferred deletion, and it no longer has an
  // index.
  if (i < 0) return;
  widget_->setTabText(i, page->Caption());
  widget_->setTabToolTip(i, page->FileName);
}

void EditorTabs::ShowPageState() {
  const TMyTabSheet* page = ActivePage();
  emit modifiedMarkShown(page && page->Modified() ? "*" : "");
  emit fileNameShown(page ? page->FileName : QString());
}

// With a name, the tab is only added: the caller fills it, activates it and applies the file type,
// as LoadFile does. Without a name, the tab is made current and configured here. A first untitled
// tab becomes BASIC with a numbered line, while a further one starts empty with type none.
TMyTabSheet* EditorTabs::NewTab(const QString& fileName) {
  const ProgramOptions& o = settings_.options;
  // The function refers to settings_.options and builds the rules at each call, so changed options
  // reach tabs that are already open.
  auto* page = new TMyTabSheet([&o] { return TypingRules{o.autoLn, o.hideLnp, o.showPc}; });
  page->FileName = fileName;
  page->FileType = fileName.isEmpty() ? FileTypes::none : FileTypeOfName(fileName);
  WirePage(page);
  const bool only = PageCount() == 0;
  {
    const QSignalBlocker block(widget_);  // the caller activates it when it is ready
    widget_->addTab(page, page->Caption());
  }
  QFont font(settings_.editorFont.name, settings_.editorFont.size);
  font.setStyleHint(QFont::TypeWriter);
  page->SynEdit()->setFont(font);
  page->SynEdit()->setMarginsFont(font);
  // A stored width of zero or less is raised to 1.
  page->SynEdit()->setTabWidth(std::max(settings_.options.tabWidth, 1));
  page->SynEdit()->SetWordWrap(settings_.wordWrap);
  if (fileName.isEmpty()) {
    if (only) {
      page->FileType = FileTypes::basic;
      page->SynEdit()->setText(kFirstLine);
      page->SynEdit()->setCursorPosition(0, static_cast<int>(kFirstLine.size()));
    }
    // Setting the text above marks the document as changed. Clearing the mark and the line marks
    // lets the untouched tab be closed without a question.
    page->SynEdit()->setModified(false);
    page->SynEdit()->ClearLineMarks();
    page->FileDate = 0;
    const QSignalBlocker block(widget_);
    widget_->setCurrentWidget(page);
    emit fileNameShown(page->Caption());
    ApplyFileType();
  }
  UpdateCaption(page);
  return page;
}

// Leaves any text alone, so it can run at every ApplyFileType. BASIC gets its first line number
// regardless of the options, Pascal only when hideLnp is off, and other types stay empty. The text
// is then marked unmodified, so a tab holding only the generated line does not ask to be saved.
void EditorTabs::FillEmptyText(TMyTabSheet& page) {
  const bool numbered = page.FileType == FileTypes::basic ||
                        (page.FileType == FileTypes::pascal && !settings_.options.hideLnp);
  if (!numbered || !page.SynEdit()->text().isEmpty()) return;
  page.SynEdit()->setText(kFirstLine);
  page.SynEdit()->setCursorPosition(0, static_cast<int>(kFirstLine.size()));
  page.SynEdit()->setModified(false);
}

// Must run whenever the active page or its type changes: the lexers are shared, and only one
// editor is set up at a time. With applySyntax_ set, that function takes over the lexer and word
// list work, but font, icon and the first line are still handled here. Without a page, the syntax
// side is merely detached.
void EditorTabs::ApplyFileType() {
  TMyTabSheet* page = ActivePage();
  const FileTypes type = page ? page->FileType : FileTypes::none;
  if (applySyntax_) {
    if (page) applySyntax_(*page, type);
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
  const int i = widget_->indexOf(page);
  // SP_CustomBase serves as the marker for no icon; key files and untyped texts end up with an
  // empty QIcon.
  const QStyle::StandardPixmap icon = type == FileTypes::basic    ? QStyle::SP_FileIcon
                                      : type == FileTypes::pascal ? QStyle::SP_FileLinkIcon
                                                                  : QStyle::SP_CustomBase;
  widget_->setTabIcon(
      i, icon == QStyle::SP_CustomBase ? QIcon() : widget_->style()->standardIcon(icon));
  FillEmptyText(*page);
}

// Turns a requested name into the source file to show. A text is its own source and a program is
// converted. Any other kind maps to a .K80 source in the target folder. Nothing is returned when
// the conversion fails or throws, and LoadFile then opens no tab.
std::optional<QString> EditorTabs::SourceOfProgram(const QString& fileName) {
  const OpenKind kind = OpenKindOf(fileName);
  if (kind == OpenKind::text) return fileName;
  const ConversionEnv env = Env(fileName);
  auto decompress = [&]() -> std::optional<QString> {
    try {
      const DecompressResult r = DecompressProgramFile(fileName.toStdString(), env);
      if (!r.ok) return std::nullopt;
      return QString::fromStdString(r.sourcePath);
    } catch (const Error& e) {
      dialogs_.Message(QString::fromStdString(e.what()), BoxKind::Error, QMessageBox::Ok);
      return std::nullopt;
    }
  };
  if (kind == OpenKind::program) return decompress();
  // Only the last suffix is replaced: a file A.B.BIN leads to A.B.K80.
  const QString bare = QFileInfo(fileName).completeBaseName() + ".K80";
  const QString source = QString::fromStdString(env.targetPath(bare.toStdString()));
  // The tests stop at the first that holds, so the question appears only if the source exists and
  // createK80 is off. Answering No skips the conversion and opens the existing source with its
  // comments.
  if (!QFileInfo::exists(source) || settings_.options.createK80 ||
      dialogs_.Message("File " + QFileInfo(source).fileName() +
                           " exists and may contain comments.\n\rOverwrite anyway?",
                       BoxKind::Confirmation,
                       QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
    if (!decompress()) return std::nullopt;
  }
  return source;
}

bool EditorTabs::LoadFile(const QString& requested, bool show) {
  if (requested.isEmpty()) return false;
  QString fileName = FileNameFor(requested);
  const std::optional<QString> source = SourceOfProgram(fileName);
  if (!source) return false;
  // Resolved a second time, because the conversion may have led to a different file than the one
  // requested.
  fileName = FileNameFor(*source);

  TMyTabSheet* page = nullptr;
  if (PageCount() == 1 && Page(0)->FileName.isEmpty()) {
    page = Page(0);
  } else if (const int i = IndexOfFile(fileName); i >= 0) {
    page = Page(i);
    widget_->setCurrentIndex(i);
    // The tab is loaded from disk again below, so changed text needs an answer first: Yes writes
    // it, No lets the reload replace it, and Cancel leaves the tab untouched.
    if (page->Modified()) {
      const QMessageBox::StandardButton b = dialogs_.Message(
          QString("Save modifications in %1?").arg(page->BareCaption()), BoxKind::Warning,
          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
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
  // A name without a file still gets a tab; the file comes into being with the first save. With
  // autoLn on, a BASIC one starts with its line number and counts as modified.
  if (QFileInfo(fileName).isFile()) {
    if (!page->LoadLines(fileName)) {
      emit statusMessage("Cannot read " + fileName, true);
      e->clear();
    }
    e->setModified(false);
  } else {
    e->clear();
    e->setModified(false);
    if (settings_.options.autoLn && IsBasicSourceName(fileName)) {
      e->setText(kFirstLine);
      e->setCursorPosition(0, static_cast<int>(kFirstLine.size()));
      e->setModified(true);
    }
  }
  e->ClearLineMarks();
  e->setUpdatesEnabled(true);
  {
    // The blocked signal would run ShowPageState and ApplyFileType in the middle of loading; both
    // are called below once the stamp and caption are right.
    const QSignalBlocker block(widget_);
    widget_->setCurrentWidget(page);
  }
  if (show) {
    emit editorWanted();
    e->setFocus();
  }
  // Remembers the state on disk that this text came from; CheckFileChanges compares against it.
  page->FileDate = FileStamp(fileName);
  UpdateCaption(page);
  ShowPageState();
  emit modifiedMarkShown(QString());
  ApplyFileType();
  return true;
}

// Returns true when the tab is gone and false when it stays: after Cancel, or after a save that
// left it modified. Without withCancel the box has no Cancel button. Callers never end with zero
// tabs, because closing the last one creates an untitled one.
bool EditorTabs::CloseTab(int index, bool withCancel, bool toRecent) {
  TMyTabSheet* page = Page(index);
  if (!page) return false;
  // Save works on the active page, so the tab to be closed has to be active before the question.
  widget_->setCurrentIndex(index);
  if (page->Modified()) {
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    if (withCancel) buttons |= QMessageBox::Cancel;
    const QMessageBox::StandardButton b = dialogs_.Message(
        QString("Save modifications in %1?").arg(page->BareCaption()), BoxKind::Warning, buttons);
    if (b == QMessageBox::Cancel) return false;
    if (b == QMessageBox::Yes) {
      Save();
      // The save may have closed it already (a cancelled dialog) or left it modified.
      if (widget_->indexOf(page) < 0) return true;
      if (page->Modified()) return false;
    }
  }
  // With a load option other than kAll, a named file goes to the recent list even if toRecent is
  // false. The list exists only once MakeRecentList has run.
  if ((toRecent || settings_.loadOption != LoadOption::kAll) && mruList_ &&
      !page->FileName.isEmpty())
    mruList_->AddItem(page->FileName);
  // Looked up again, since the save may have moved the page away from the index passed in.
  const int at = widget_->indexOf(page);
  {
    const QSignalBlocker block(widget_);
    widget_->removeTab(at);
  }
  // Completion must not keep pointing at an editor that is about to be deleted.
  if (syntax_->Completion().Editor() == page->SynEdit()) syntax_->Completion().Attach(nullptr);
  page->deleteLater();
  // The page is still valid here, as deleteLater waits for the event loop. Dropping the lexer now
  // unties the editor from an object that the other tabs go on using.
  page->SynEdit()->setLexer(nullptr);
  if (PageCount() == 0) {
    NewTab();
  } else {
    const QSignalBlocker block(widget_);
    // The right neighbour moves into the freed place and becomes active. Closing the last of three
    // tabs gives min(2, 1) = 1, the new last one.
    widget_->setCurrentIndex(std::min(at, PageCount() - 1));
  }
  ShowPageState();
  if (!closing_) ApplyFileType();
  if (widget_->isVisible() && ActivePage()) ActivePage()->SynEdit()->setFocus();
  return true;
}

// Returns true when the program may end. Each modified tab is activated and asked about in turn;
// Cancel or a failed save stops at once.
bool EditorTabs::ConfirmQuit() {
  std::vector<TMyTabSheet*> discarded;
  for (int i = 0; i < PageCount(); ++i) {
    TMyTabSheet* page = Page(i);
    if (!page->Modified()) continue;
    widget_->setCurrentIndex(i);
    const QMessageBox::StandardButton b = dialogs_.Message(
        QString("Save modifications in %1?").arg(page->BareCaption()), BoxKind::Warning,
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (b == QMessageBox::Discard) {
      // Only noted for now. If a later tab is answered with Cancel, the program stays open, and
      // the tabs already answered with Discard must still count as modified.
      discarded.push_back(page);
      continue;
    }
    if (b != QMessageBox::Save) return false;
    // An untitled tab whose save dialog is cancelled stays open, and so does the program.
    if (page->FileName.isEmpty()) {
      // The name is asked for here and not through Save, because Save closes an untitled tab when
      // its dialog is cancelled.
      QString name = dialogs_.SaveFile("Save", kSaveFilter, QString());
      if (name.isEmpty()) return false;
      if (QFileInfo(name).suffix().isEmpty())
        name += "." + ModelSourceExtension(settings_.options.model);
      page->FileName = UpperNamePart(name);
      page->FileType = FileTypeOfName(page->FileName);
      UpdateCaption(page);
    }
    if (!SaveTab(i) || page->Modified()) return false;
  }
  for (TMyTabSheet* page : discarded)
    page->SynEdit()->setModified(false);
  return true;
}

// Writes the tab at index, active or not, and needs a file name; Save sees to the name for an
// untitled one. The text is trimmed before its bytes are taken, and the old contents are kept
// before they are replaced. If writing fails, the marks are not reset and the tab remains
// modified.
bool EditorTabs::SaveTab(int index) {
  TMyTabSheet* page = Page(index);
  if (!page || page->FileName.isEmpty()) return false;
  page->TrimForSave();
  const QByteArray bytes = page->Bytes();
  KeepEarlier(page->FileName, settings_.options, *this);
  try {
    WriteFileReplacing(page->FileName.toStdString(),
                       std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 static_cast<size_t>(bytes.size())));
  } catch (const Error& e) {
    dialogs_.Message(QString::fromStdString(e.what()), BoxKind::Error, QMessageBox::Ok);
    return false;
  }
  page->SynEdit()->MarkLinesSaved();
  page->SynEdit()->setModified(false);
  UpdateCaption(page);
  if (page == ActivePage()) emit modifiedMarkShown(QString());
  page->FileType = FileTypeOfName(page->FileName);
  // The new stamp keeps CheckFileChanges from reporting the program's own save as a change from
  // outside.
  page->FileDate = FileStamp(page->FileName);
  // A saved .RED file takes effect at once: later target paths from Env use the reloaded
  // redirection.
  if (QFileInfo(page->FileName).suffix().compare("RED", Qt::CaseInsensitive) == 0) {
    redirection_.LoadRedirection(page->FileName.toStdString());
    emit redirectionSaved(page->FileName);
  }
  return true;
}

void EditorTabs::SaveAllModified() {
  for (int i = 0; i < PageCount(); ++i) {
    // Untitled tabs are skipped, so the timer does not open a save dialog while the user is
    // typing.
    if (Page(i)->Modified() && !Page(i)->FileName.isEmpty()) SaveTab(i);
  }
}

void EditorTabs::ReloadActive() {
  TMyTabSheet* page = ActivePage();
  if (!page || page->FileName.isEmpty()) return;
  page->LoadLines(page->FileName);
  page->SynEdit()->ClearLineMarks();
  page->FileDate = FileStamp(page->FileName);
  // Comes after the loading, because replacing the text marks the document as changed.
  page->SynEdit()->setModified(false);
}

void EditorTabs::SortTabs() {
  if (PageCount() < 2) return;
  const QString active = ActivePage()->BareCaption();
  auto key = [this](int i) { return Page(i)->BareCaption().toUpper(); };
  widget_->setUpdatesEnabled(false);
  {
    const QSignalBlocker block(widget_);
    // Selection sort from the right: the greatest caption among 0..k moves to k, and the tabs
    // after it shift left. C, A, B becomes A, B, C at k = 2, and k = 1 then leaves B in place. The
    // blocker silences only the tab widget; the tab bar still reports each move, so the pages
    // follow their tabs.
    for (int k = PageCount() - 1; k >= 1; --k) {
      int best = 0;
      for (int i = 1; i <= k; ++i) {
        if (key(i) > key(best)) best = i;
      }
      widget_->tabBar()->moveTab(best, k);
    }
    for (int i = 0; i < PageCount(); ++i) {
      if (Page(i)->BareCaption() == active) {
        widget_->setCurrentIndex(i);
        break;
      }
    }
  }
  widget_->setUpdatesEnabled(true);
  ShowPageState();
  ApplyFileType();
}

void EditorTabs::CloseActive() {
  if (ActiveIndex() >= 0) CloseTab(ActiveIndex(), true, true);
  ApplyFileType();
}

void EditorTabs::CloseAll() {
  widget_->setUpdatesEnabled(false);
  // Counts down because a removal shifts the indices after it. There is no Cancel here, yet a tab
  // whose save fails stays open.
  for (int i = PageCount() - 1; i >= 0; --i)
    CloseTab(i, false, true);
  widget_->setUpdatesEnabled(true);
}

void EditorTabs::CloseOther() {
  TMyTabSheet* keep = ActivePage();
  widget_->setUpdatesEnabled(false);
  for (int i = PageCount() - 1; i >= 0; --i) {
    if (Page(i) != keep) CloseTab(i, false, true);
  }
  widget_->setCurrentWidget(keep);
  widget_->setUpdatesEnabled(true);
}

// A cancelled name dialog makes Save close the new tab again, so no empty tab is left behind.
void EditorTabs::NewFileExecute() {
  NewTab();
  widget_->setCurrentIndex(PageCount() - 1);
  Save();
}

void EditorTabs::CheckFileChanges() {
  // Files the handheld is writing are not offered while it holds them open.
  if (filesHeld_()) return;
  for (int i = 0; i < PageCount(); ++i) {
    TMyTabSheet* page = Page(i);
    if (page->FileName.isEmpty()) continue;
    const qint64 now = FileStamp(page->FileName);
    if (now == page->FileDate) continue;
    // The box runs its own event loop, in which the timer could fire and ask again on top of the
    // open question.
    fileChangeTimer_.stop();
    page->FileDate = now;  // asked once, whatever the answer
    if (dialogs_.Message("File " + page->Caption() + " has changed - reload?",
                         BoxKind::Confirmation,
                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
      LoadFile(page->FileName, true);
      page->FileDate = now;
    }
    fileChangeTimer_.start();
  }
}

void EditorTabs::PlaceCaret(const QString& fileName, int row, int col) {
  const int i = IndexOfFile(fileName);
  if (i < 0) return;
  widget_->setCurrentIndex(i);
  TabEditor* e = Page(i)->SynEdit();
  e->setCursorPosition(std::max(row - 1, 0), std::max(col, 0));
  e->ensureCursorVisible();
  e->setFocus();
}

void EditorTabs::ZoomEditors(int steps) {
  FontSpec& f = settings_.editorFont;
  // Only the sign of steps counts, one point per request, and size 2 is the lower end: from 3, a
  // request of -2 gives 2, and the next one changes nothing.
  if (steps < 0 && f.size <= 2) return;
  f.size += steps < 0 ? -1 : 1;
  ApplyEditorFont();
}

void EditorTabs::ApplyEditorFont() {
  QFont font(settings_.editorFont.name, settings_.editorFont.size);
  font.setStyleHint(QFont::TypeWriter);
  font.setBold(settings_.editorFont.bold);
  font.setItalic(settings_.editorFont.italic);
  syntax_->SetFont(font);
  for (int i = 0; i < PageCount(); ++i) {
    TabEditor* e = Page(i)->SynEdit();
    // An editor with a lexer draws in the lexer's fonts, which SetFont has just updated, so only
    // one without a lexer is set directly.
    if (!e->lexer()) e->setFont(font);
    e->setMarginsFont(font);
    // The width is measured from six digits in the margin font, so it must follow setMarginsFont.
    e->setMarginWidth(0, "000000");
  }
}

void EditorTabs::ApplyTabWidth() {
  for (int i = 0; i < PageCount(); ++i)
    Page(i)->SynEdit()->setTabWidth(std::max(settings_.options.tabWidth, 1));
}

bool EditorTabs::Save() {
  TMyTabSheet* page = ActivePage();
  if (!page) return false;
  if (page->FileName.isEmpty()) {
    QString name = dialogs_.SaveFile("Save", kSaveFilter, QString());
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
    emit modifiedMarkShown(QString());
    // The name has just given the tab its type, so an empty BASIC text receives its first line
    // before it is written below.
    ApplyFileType();
  }
  if (!QFileInfo::exists(page->FileName)) {
    // A file of the same name in another case is the one meant.
    if (const auto found = ResolveExistingPath(page->FileName.toStdString()))
      page->FileName = QString::fromStdString(found->string());
  }
  return SaveTab(ActiveIndex());
}

// Leaves the page's name, stamp and modified state alone; SaveAs takes over the name only for an
// untitled tab, after this has succeeded.
bool EditorTabs::WriteCopy(TMyTabSheet& page, const QString& name) {
  const QByteArray bytes = page.Bytes();
  KeepEarlier(name, settings_.options, *this);
  try {
    WriteFileReplacing(name.toStdString(),
                       std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 static_cast<size_t>(bytes.size())));
  } catch (const Error& e) {
    dialogs_.Message(QString::fromStdString(e.what()), BoxKind::Error, QMessageBox::Ok);
    return false;
  }
  return true;
}

void EditorTabs::SaveAs() {
  TMyTabSheet* page = ActivePage();
  if (!page) return;
  const QString start = page->FileName.isEmpty() ? QString() : page->FileName;
  const QString chosen = dialogs_.SaveFile("Save as", kSaveFilter, start);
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

// The functions placed in the result hold this, so it must not outlive the tabs. The folder of
// near is captured by value and stays valid after the return.
ConversionEnv EditorTabs::Env(const QString& near) {
  ConversionEnv env;
  env.options = settings_.options;
  env.tokenFile = DefaultServerSetup(ProgramFolder()).tokenFile;
  env.reportError = [this](const ErrorRec& rec) { ReportConversionError(rec); };
  env.info = [this](const std::string& s) { emit statusMessage(QString::fromStdString(s), true); };
  const std::filesystem::path base = QFileInfo(near).absolutePath().toStdString();
  env.targetPath = [this, base](const std::string& bare) {
    return TargetPath(bare, redirection_, base);
  };
  return env;
}

void EditorTabs::ReportConversionError(const ErrorRec& rec) {
  const QString fn = QString::fromStdString(rec.fn);
  // A program file's own fault is not opened: opening it would convert it again.
  if (!fn.isEmpty() && QFileInfo(fn).isFile() &&
      (IndexOfFile(fn) >= 0 || OpenKindOf(fn) == OpenKind::text)) {
    if (const int i = IndexOfFile(fn); i >= 0) {
      widget_->setCurrentIndex(i);
    } else {
      LoadFile(fn, false);
    }
    emit editorWanted();
    // Sent before the message box, which blocks until it is answered, so the faulty place is
    // already visible behind it.
    emit conversionErrorAt(fn, static_cast<int>(rec.row), static_cast<int>(rec.col));
  }
  dialogs_.Message(QString::fromStdString(rec.msg), BoxKind::Error, QMessageBox::Ok);
}
}  // namespace vexil::app
