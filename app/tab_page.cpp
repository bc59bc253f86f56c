// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tab_page.h"

#include <Qsci/qscilexer.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/editor_typing.h"

namespace vexil::app {
namespace {

constexpr int kRightEdge = 80;
constexpr int kChangeMargin = 1;

}  // namespace

// Only the part after the last dot counts: "GAME.B20.bak" gives none.
FileTypes FileTypeOfName(const QString& name) {
  const QString ext = QFileInfo(name).suffix().toUpper();
  if (ext == "B20" || ext == "B60" || ext == "S60" || ext == "S20") return FileTypes::basic;
  if (ext == "P20" || ext == "P60") return FileTypes::pascal;
  if (ext == "K80") return FileTypes::k80;
  return FileTypes::none;
}

qint64 FileStamp(const QString& name) {
  const QFileInfo fi(name);
  if (name.isEmpty() || !fi.exists()) return -1;
  return fi.lastModified().toMSecsSinceEpoch();
}

// The extension is tried first, without opening the file. Only for other extensions are the first
// two bytes read, and a file that cannot be opened or is shorter than that counts as text.
OpenKind OpenKindOf(const QString& name) {
  const QString ext = QFileInfo(name).suffix().toUpper();
  if (ext == "PGM" || ext == "C20" || ext == "C60") return OpenKind::program;
  if (ext == "B80") return OpenKind::keystrokeProgram;
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) return OpenKind::text;
  const QByteArray head = f.read(2);
  if (head.size() < 2) return OpenKind::text;
  // The word is stored low byte first, and the mask 0xFFDF clears bit 5. Bytes A0 03 give 0x03A0,
  // masked 0x0380: a program. The casts keep bytes above 0x7F from being sign-extended.
  const int word = (static_cast<uint8_t>(head[0]) | static_cast<uint8_t>(head[1]) << 8) & 0xFFDF;
  return word == 0x0380 || word == 0x010F ? OpenKind::program : OpenKind::text;
}

// ---- editor ----

TabEditor::TabEditor(QWidget* parent) : QsciScintilla(parent) {
  setUtf8(false);  // the handhelds' sources are single-byte text
  setEolMode(EolWindows);
  setMarginType(0, NumberMargin);
  setMarginLineNumbers(0, true);
  setMarginWidth(0, "000000");
  setMarginType(kChangeMargin, SymbolMargin);
  setMarginWidth(kChangeMargin, 5);
  // The mask is (1 << 1) | (1 << 2) = 6. Scintilla paints a marker that no margin shows as the
  // background of the whole line, so a new marker needs its bit here.
  setMarginMarkerMask(kChangeMargin, (1 << kChangedMarker) | (1 << kSavedMarker));
  setMarginSensitivity(kChangeMargin, false);
  markerDefine(LeftRectangle, kChangedMarker);
  setMarkerBackgroundColor(QColor(0xF0, 0xC0, 0x20), kChangedMarker);
  setMarkerForegroundColor(QColor(0xF0, 0xC0, 0x20), kChangedMarker);
  markerDefine(LeftRectangle, kSavedMarker);
  setMarkerBackgroundColor(QColor(0x30, 0xA0, 0x30), kSavedMarker);
  setMarkerForegroundColor(QColor(0x30, 0xA0, 0x30), kSavedMarker);
  setMarginsBackgroundColor(QColor(218, 215, 211));
  setFolding(NoFoldStyle);
  setEdgeMode(EdgeLine);
  setEdgeColumn(kRightEdge);
  setEdgeColor(QColor(0xC0, 0xC0, 0xC0));
  setIndentationsUseTabs(false);
  setTabIndents(true);
  setBackspaceUnindents(true);
  setAutoIndent(true);
  setWrapVisualFlags(WrapFlagByBorder);
  setBraceMatching(SloppyBraceMatch);
  setMatchedBraceForegroundColor(Qt::blue);
  setMatchedBraceBackgroundColor(QColor(0xC0, 0xC0, 0xC0));
  setUnmatchedBraceForegroundColor(Qt::blue);
  setCaretLineVisible(true);
  setCaretLineBackgroundColor(QColor(0xF4, 0xF7, 0xFF));
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // Undo and redo also insert and delete text, so they mark lines too. LoadLines clears marking_
  // while it fills the editor.
  connect(
      this, &QsciScintillaBase::SCN_MODIFIED, this,
      [this](int position, int type, const char*, int, int linesAdded, int, int, int, int, int) {
        if (marking_ && (type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)))
          MarkChange(position, linesAdded);
      });
}

// A text that ends with a line end yields a last, empty entry; Bytes and TrimForSave count on it.
QStringList TabEditor::Lines() const {
  QStringList out;
  const int n = lines();
  for (int i = 0; i < n; ++i) {
    QString t = text(i);
    while (t.endsWith('\n') || t.endsWith('\r'))
      t.chop(1);
    out << t;
  }
  return out;
}

// The selection stops before the line end, so the number of lines stays the same. The caret moves
// along with it: callers that care must save the position and set it again.
void TabEditor::ReplaceLine(int line, const QString& t) {
  QString old = text(line);
  int len = static_cast<int>(old.size());
  while (len > 0 && (old[len - 1] == '\n' || old[len - 1] == '\r'))
    --len;
  setSelection(line, 0, line, len);
  replaceSelectedText(t);
}

void TabEditor::MarkChange(int position, int linesAdded) {
  const int first = static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, position));
  for (int l = first; l <= first + std::max(linesAdded, 0); ++l) {
    markerDelete(l, kSavedMarker);
    // Scintilla would store the same marker twice on one line, and the single markerDelete in
    // MarkLinesSaved would then leave a copy behind.
    if (!(markersAtLine(l) & (1 << kChangedMarker))) markerAdd(l, kChangedMarker);
  }
}

void TabEditor::MarkLinesSaved() {
  for (int l = markerFindNext(0, 1 << kChangedMarker); l >= 0;
       l = markerFindNext(l + 1, 1 << kChangedMarker)) {
    markerDelete(l, kChangedMarker);
    markerAdd(l, kSavedMarker);
  }
}

void TabEditor::ClearLineMarks() {
  markerDeleteAll(kChangedMarker);
  markerDeleteAll(kSavedMarker);
}

void TabEditor::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  if (ctrl && (e->key() == Qt::Key_D || e->key() == Qt::Key_Backslash)) {
    emit renumberRequested();
    return;
  }
  // Esc closes an open list or tip first and the editor keeps the keys.
  if (e->key() == Qt::Key_Escape && !isListActive() && !isCallTipActive()) {
    emit consoleRequested();
    return;
  }
  // Both callbacks are set by TMyTabSheet; an editor without a page falls back to these defaults.
  const FileTypes type = fileType_ ? fileType_() : FileTypes::none;
  const TypingRules rules = rules_ ? rules_() : TypingRules{};
  const QString typed = e->text();
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  // Shift is allowed. Enter can also come with one character of text, which is why it is tested
  // apart.
  const bool plain = !ctrl && !(e->modifiers() & Qt::AltModifier) && typed.size() == 1;

  // Only ASCII letters are swapped. The replacement also overwrites a selection, as ordinary
  // typing does, and the key goes no further.
  if (type == FileTypes::k80 && plain && typed[0].isLetter() && typed[0].unicode() < 128) {
    replaceSelectedText(QString(SwapLetterCase(typed[0])));
    return;
  }
  // Runs before the key is inserted, while the finished word still lies directly left of the
  // caret. The key itself is then typed by the base class below.
  if (type == FileTypes::basic && plain && !enter && EndsBasicWord(typed[0])) {
    int line = 0, col = 0;
    getCursorPosition(&line, &col);
    if (!hasSelectedText()) {
      const QString current = Lines().value(line);
      if (const std::optional<QString> up = UpperCaseLastWord(current, col); up && *up != current) {
        beginUndoAction();
        ReplaceLine(line, *up);
        setCursorPosition(line, col);
        endUndoAction();
      }
    }
  }
  if (!enter) {
    QsciScintilla::keyPressEvent(e);
    return;
  }

  // p is the line Enter was pressed in. It is taken before the break because the caret is on the
  // next line afterwards, and the aids below work from p.
  int p = 0, col = 0;
  getCursorPosition(&p, &col);
  beginUndoAction();
  QsciScintilla::keyPressEvent(e);  // the editor breaks the line first
  const bool numbered =
      rules.autoLn && (type == FileTypes::basic || (type == FileTypes::pascal && !rules.hideLnp));
  std::optional<LineEdit> edit;
  // The two conditions need different file types, so at most one of them fills edit.
  if (type == FileTypes::k80 && rules.showPc) edit = AddressAfterEnter(Lines(), p);
  if (numbered) edit = NumberAfterEnter(Lines(), p);
  if (edit) {
    ReplaceLine(edit->line, edit->text);
    setCursorPosition(edit->line, edit->caret);
  }
  // Enter ends a word as well but is left out of the step above, so the last word of the line now
  // above the caret is raised here. The caret is put back because ReplaceLine moves it.
  if (type == FileTypes::basic) {
    const QString above = Lines().value(p);
    if (const std::optional<QString> up = UpperCaseLastWord(above, static_cast<int>(above.size()));
        up && *up != above) {
      int line = 0, c = 0;
      getCursorPosition(&line, &c);
      ReplaceLine(p, *up);
      setCursorPosition(line, c);
    }
  }
  endUndoAction();
}

// Before the first paint, switching the wrap on only records the wish and paintEvent carries it
// out. Switching it off acts at once.
void TabEditor::SetWordWrap(bool on) {
  wrapWanted_ = on;
  if (!on) {
    setWrapMode(WrapNone);
  } else if (painted_) {
    setWrapMode(WrapWord);
  }
}

void TabEditor::paintEvent(QPaintEvent* e) {
  QsciScintilla::paintEvent(e);
  if (painted_) return;
  painted_ = true;
  // Laying out every line for the wrap costs more than the rest of an opening together: the
  // text shows first, unwrapped, and wraps once it is on screen.
  if (wrapWanted_) {
    // The wish is read again because it may have changed before the timer fires. With this as
    // context, the call is dropped if the editor is destroyed first.
    QTimer::singleShot(0, this, [this] {
      if (wrapWanted_) setWrapMode(WrapWord);
    });
  }
}

void TabEditor::wheelEvent(QWheelEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    const int dy = e->angleDelta().y();
    // Only the direction counts: a large delta is still one step, and a purely horizontal turn
    // gives none. The event is not passed on, since QsciScintilla would zoom by itself on
    // Ctrl+wheel.
    if (dy != 0) emit zoomRequested(dy > 0 ? 1 : -1);
    e->accept();
    return;
  }
  QsciScintilla::wheelEvent(e);
}

void TabEditor::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) {
    e->acceptProposedAction();
    return;
  }
  QsciScintilla::dragEnterEvent(e);
}

// Addresses that are not local files are left out. A drop of nothing else is accepted but raises
// no signal, and its text is not inserted.
void TabEditor::dropEvent(QDropEvent* e) {
  if (e->mimeData()->hasUrls()) {
    QStringList names;
    for (const QUrl& u : e->mimeData()->urls())
      if (u.isLocalFile()) names << u.toLocalFile();
    e->acceptProposedAction();
    if (!names.isEmpty()) emit filesDropped(names);
    return;
  }
  QsciScintilla::dropEvent(e);
}

// ---- page ----

TMyTabSheet::TMyTabSheet(std::function<TypingRules()> rules, QWidget* parent)
    : QWidget(parent), editor_(new TabEditor(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor_);
  setFocusProxy(editor_);
  editor_->rules_ = std::move(rules);
  // Asks the page at each key, so a new FileType takes effect without telling the editor. The
  // editor is the page's child and does not outlive it.
  editor_->fileType_ = [this] { return FileType; };
}

void TMyTabSheet::SetLexer(QsciLexer* lexer) {
  if (editor_->lexer() != lexer) editor_->setLexer(lexer);
}

QString TMyTabSheet::BareCaption() const {
  return FileName.isEmpty() ? QString("New file") : QFileInfo(FileName).fileName().toUpper();
}

QString TMyTabSheet::Caption() const {
  return (Modified() ? "* " : "") + BareCaption();
}

bool TMyTabSheet::LoadLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  // Each byte becomes the character with the same number, and toLatin1 in Bytes turns it back.
  // Below, CR LF pairs are reduced first; otherwise each pair would count as two line ends.
  QString text = QString::fromLatin1(bytes);
  // One line end throughout, so that the editor writes what it shows.
  text.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
  // A loaded text has no changes to mark: marking each of its lines costs more than the load.
  editor_->marking_ = false;
  editor_->setText(text);
  editor_->marking_ = true;
  return true;
}

QByteArray TMyTabSheet::Bytes() const {
  QStringList lines = editor_->Lines();
  // "a", CR LF, "b", CR LF is held as "a", "b" and "". Without this step each save would add an
  // empty line. A text lacking its last line end gains one, and an empty editor gives no bytes.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // after the last line end
  QByteArray out;
  for (const QString& line : lines)
    out += line.toLatin1() + "\r\n";
  return out;
}

// All edits form one undo step. ReplaceLine keeps the line count, so the indexes in the copied
// list stay valid throughout. The caret is not put back here.
void TMyTabSheet::TrimForSave() {
  QStringList lines = editor_->Lines();
  editor_->beginUndoAction();
  for (int i = 0; i < lines.size(); ++i) {
    int keep = static_cast<int>(lines[i].size());
    while (keep > 0 && (lines[i][keep - 1] == ' ' || lines[i][keep - 1] == '\t'))
      --keep;
    if (keep == lines[i].size()) continue;
    lines[i].truncate(keep);
    editor_->ReplaceLine(i, lines[i]);
  }
  const int n = static_cast<int>(lines.size());
  int last = n;
  while (last > 0 && lines[last - 1].isEmpty())
    --last;
  if (last < n - 1) {
    editor_->setSelection(last, 0, n - 1, 0);
    editor_->removeSelectedText();
  }
  editor_->endUndoAction();
}

}  // namespace vexil::app
