// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every question the main window and its parts put to the user, behind one interface: the Qt
// dialogs for the program, a scripted answerer for tests.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "app/app_settings.h"
#include "app/dialogs.h"

class QDialog;
class QPrinter;
class QWidget;

namespace vexil::app {

class TTextSearchDialog;

class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;
  virtual QMessageBox::StandardButton Message(const QString& text, BoxKind kind,
                                              QMessageBox::StandardButtons buttons) = 0;
  // (caption, prompt, shown text) -> the answer; nothing when cancelled.
  virtual std::optional<QString> Input(const QString& caption, const QString& prompt,
                                       const QString& shown) = 0;
  // The image commands' and the conversions' chooser: one existing file; empty when cancelled.
  virtual QString OpenFile(const QString& caption, const QString& filter) = 0;
  // The Open command's chooser (filter, default extension): the names chosen; none: cancelled.
  virtual QStringList OpenFiles(const QString& filter, const QString& defaultExtension) = 0;
  // The save dialogs, starting from a name or folder; empty when cancelled.
  virtual QString SaveFile(const QString& caption, const QString& filter, const QString& start) = 0;
  // The served folder's chooser, starting from start: the folder chosen; empty when cancelled.
  virtual QString ChooseFolder(const QString& caption, const QString& start) = 0;
  // The renumber step's question: start and step offered -> the ones to use; none: cancelled.
  virtual std::optional<std::pair<int, int>> Renumber(int start, int step) = 0;
  // The print dialog of a print job of the handheld; false when cancelled.
  virtual bool PrintJob(QPrinter& printer) = 0;
  // The editor's print dialog (copies, page range, print to file); true on OK.
  virtual bool PrintEditor(QPrinter& printer, bool hasSelection) = 0;
  // The search or replace dialog, already filled from the search state; true on OK.
  virtual bool Search(TTextSearchDialog& dialog) = 0;
  // The about box, shown until it closes.
  virtual void About(QDialog& box) = 0;
  // The font dialog on spec, which keeps its font when the user changes nothing.
  virtual void Font(FontSpec& spec, const QString& title) = 0;
};

// The modal Qt dialogs over parent (none: over the active window).
class QtDialogs final : public WindowDialogs {
 public:
  explicit QtDialogs(QWidget* parent) : parent_(parent) {}
  QMessageBox::StandardButton Message(const QString& text, BoxKind kind,
                                      QMessageBox::StandardButtons buttons) override;
  std::optional<QString> Input(const QString& caption, const QString& prompt,
                               const QString& shown) override;
  QString OpenFile(const QString& caption, const QString& filter) override;
  QStringList OpenFiles(const QString& filter, const QString& defaultExtension) override;
  QString SaveFile(const QString& caption, const QString& filter, const QString& start) override;
  QString ChooseFolder(const QString& caption, const QString& start) override;
  std::optional<std::pair<int, int>> Renumber(int start, int step) override;
  bool PrintJob(QPrinter& printer) override;
  bool PrintEditor(QPrinter& printer, bool hasSelection) override;
  bool Search(TTextSearchDialog& dialog) override;
  void About(QDialog& box) override;
  void Font(FontSpec& spec, const QString& title) override;

 private:
  QWidget* Parent() const;
  QWidget* parent_;
};

}  // namespace vexil::app
