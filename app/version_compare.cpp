// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/version_compare.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>

#include "app/lexers.h"
#include "common/vexil/line_diff.h"

namespace vexil::app {
namespace {

// Shows two texts beside each other with their differences marked. AlignSideBySide splits and
// diffs them into rows, and the dialog writes every row as one line on both sides, a blank one
// where a side has nothing. Row i is therefore line i in both editors, which the markers and the
// shared scrolling rely on. Each side gets a lexer of its own, chosen by file type and owned by
// the dialog.
std::unique_ptr<QsciLexer> LexerOf(FileTypes type, const QFont& font) {
  std::unique_ptr<QsciLexer> lexer;
  switch (type) {
    case FileTypes::basic: {
      auto l = std::make_unique<TSynQX60EditSyn>();
      // The colours are set before the move, which leaves l empty.
      UseWindowColours(*l);
      lexer = std::move(l);
      break;
    }
    case FileTypes::k80: {
      auto l = std::make_unique<TSynQX80EditSyn>();
      UseWindowColours(*l);
      lexer = std::move(l);
      break;
    }
    case FileTypes::pascal:
      lexer = MakePascalLexer();
      break;
    case FileTypes::none:
      // Without a lexer the side shows plain text in the font MakeSide gave it; returning here
      // also keeps SetLexerFont from dereferencing null.
      return nullptr;
  }
  SetLexerFont(*lexer, font);
  return lexer;
}

QsciScintilla* MakeSide(QWidget* parent, const QString& name, const QFont& font) {
  auto* e = new QsciScintilla(parent);
  e->setObjectName(name);
  // One byte per character, matching the Latin-1 conversion of the texts in the constructor.
  e->setUtf8(false);
  e->setFont(font);
  e->setMarginWidth(0, 0);
  e->setMarginType(1, QsciScintilla::SymbolMargin);
  e->setMarginWidth(1, 6);
  // The mask 1 << 3 = 8 lets only the changed marker into this margin, so filler rows show nothing
  // there.
  e->setMarginMarkerMask(1, 1 << VersionCompare::kChangedMarker);
  e->markerDefine(QsciScintilla::Background, VersionCompare::kChangedMarker);
  e->markerDefine(QsciScintilla::Background, VersionCompare::kFillerMarker);
  e->setMarkerBackgroundColor(QColor(0xFF, 0xE8, 0xB0), VersionCompare::kChangedMarker);
  e->setMarkerBackgroundColor(QColor(0xE4, 0xE4, 0xE4), VersionCompare::kFillerMarker);
  return e;
}

}  // namespace

// The rows hold views rather than copies, so the texts behind left and right must outlive them.
std::vector<SideBySideRow> AlignSideBySide(std::string_view left, std::string_view right) {
  const std::vector<std::string_view> a = TextLines(left);
  const std::vector<std::string_view> b = TextLines(right);
  const std::vector<DiffLine> diff = DiffLines(a, b);
  std::vector<SideBySideRow> rows;
  for (size_t i = 0; i < diff.size();) {
    if (diff[i].op == DiffOp::kSame) {
      rows.push_back({true, true, diff[i].text, diff[i].text, false});
      ++i;
      continue;
    }
    // A run of removed lines and the added run after it stand beside each other.
    std::vector<std::string_view> removed, added;
    for (; i < diff.size() && diff[i].op == DiffOp::kRemoved; ++i)
      removed.push_back(diff[i].text);
    for (; i < diff.size() && diff[i].op == DiffOp::kAdded; ++i)
      added.push_back(diff[i].text);
    // The longer run sets the number of rows: two removed and three added lines give three changed
    // rows, the third with only a right side. An addition with no removal before it has only right
    // sides.
    for (size_t k = 0; k < std::max(removed.size(), added.size()); ++k) {
      SideBySideRow row;
      row.changed = true;
      if (k < removed.size()) row.hasLeft = true, row.left = removed[k];
      if (k < added.size()) row.hasRight = true, row.right = added[k];
      rows.push_back(row);
    }
  }
  return rows;
}

VersionCompare::VersionCompare(const QString& leftTitle, const std::string& left,
                               const QString& rightTitle, const std::string& right, FileTypes type,
                               QWidget* parent)
    : QDialog(parent) {
  setObjectName("VersionCompare");
  setWindowTitle("Compare " + leftTitle + " with " + rightTitle);
  QFont font("Courier New", 10);
  font.setStyleHint(QFont::TypeWriter);
  left_ = MakeSide(this, "CompareLeft", font);
  right_ = MakeSide(this, "CompareRight", font);
  leftLexer_ = LexerOf(type, font);
  rightLexer_ = LexerOf(type, font);
  left_->setLexer(leftLexer_.get());
  right_->setLexer(rightLexer_.get());

  const std::vector<SideBySideRow> rows = AlignSideBySide(left, right);
  QString leftText, rightText;
  for (const SideBySideRow& r : rows) {
    // A missing side is an empty view and still adds its line break, which keeps both texts
    // equally long.
    leftText += QString::fromLatin1(r.left.data(), static_cast<qsizetype>(r.left.size())) + "\n";
    rightText += QString::fromLatin1(r.right.data(), static_cast<qsizetype>(r.right.size())) + "\n";
  }
  left_->setText(leftText);
  right_->setText(rightText);
  // Markers attach to lines of the loaded text, so they follow setText.
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const SideBySideRow& r = rows[static_cast<size_t>(i)];
    if (!r.changed) continue;
    left_->markerAdd(i, r.hasLeft ? kChangedMarker : kFillerMarker);
    right_->markerAdd(i, r.hasRight ? kChangedMarker : kFillerMarker);
  }
  for (QsciScintilla* e : {left_, right_})
    e->setReadOnly(true);
  // The two sides scroll together.
  connect(left_->verticalScrollBar(), &QScrollBar::valueChanged, right_->verticalScrollBar(),
          &QScrollBar::setValue);
  // The mutual connection settles by itself, as a scroll bar signals only when its value really
  // changes.
  connect(right_->verticalScrollBar(), &QScrollBar::valueChanged, left_->verticalScrollBar(),
          &QScrollBar::setValue);

  auto* grid = new QGridLayout(this);
  auto* leftLabel = new QLabel(leftTitle, this);
  auto* rightLabel = new QLabel(rightTitle, this);
  leftLabel->setObjectName("CompareLeftTitle");
  rightLabel->setObjectName("CompareRightTitle");
  grid->addWidget(leftLabel, 0, 0);
  grid->addWidget(rightLabel, 0, 1);
  grid->addWidget(left_, 1, 0);
  grid->addWidget(right_, 1, 1);
  resize(900, 520);
}

// The lexers are members and go before the base class deletes the child editors, so they are
// detached first.
VersionCompare::~VersionCompare() {
  left_->setLexer(nullptr);
  right_->setLexer(nullptr);
}

}  // namespace vexil::app
