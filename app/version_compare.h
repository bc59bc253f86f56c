// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Two contents of one file side by side, in the listing's colours: the lines aligned by the
// shortest edit, a changed run of lines beside the run that replaced it, blank filler across
// from what only one side has, changed lines marked on both sides.

#include <Qsci/qsciscintilla.h>

#include <QDialog>
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor_syntax.h"

class QLabel;
class QsciLexer;

namespace vexil::app {

// One row of the side-by-side view: a line of each side or nothing (filler), and whether the
// row differs.
struct SideBySideRow {
  bool hasLeft = false;
  bool hasRight = false;
  std::string_view left;
  std::string_view right;
  bool changed = false;
};
std::vector<SideBySideRow> AlignSideBySide(std::string_view left, std::string_view right);

class VersionCompare final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kChangedMarker = 3;
  static constexpr int kFillerMarker = 4;

  // type picks the lexer of both sides.
  VersionCompare(const QString& leftTitle, const std::string& left, const QString& rightTitle,
                 const std::string& right, FileTypes type, QWidget* parent = nullptr);
  ~VersionCompare() override;

  QsciScintilla* Left() const { return left_; }
  QsciScintilla* Right() const { return right_; }

 private:
  QsciScintilla* left_;
  QsciScintilla* right_;
  std::unique_ptr<QsciLexer> leftLexer_;
  std::unique_ptr<QsciLexer> rightLexer_;
};

}  // namespace vexil::app
