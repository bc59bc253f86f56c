// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's dialogs answered by the test: each question a test sets is answered by its
// function; the ones it leaves open go to the Qt dialogs, which a test drives on screen.

#include <QPrinter>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/window_dialogs.h"

namespace vexil::app::test {

// Routes each dialog of the window either to a function the test has set or to the real Qt dialog.
// An override looks at its own std::function member at the moment of the call, so a test may set,
// replace or wrap an answer while the window is running, through a plain pointer kept after the
// window has taken ownership. Font has no such member and goes to the Qt dialog whatever the test
// has set.
struct ScriptedDialogs final : WindowDialogs {
  std::function<QMessageBox::StandardButton(const QString&, BoxKind, QMessageBox::StandardButtons)>
      message;
  std::function<std::optional<QString>(const QString&, const QString&, const QString&)> input;
  std::function<QString(const QString&, const QString&)> openFile;
  std::function<QStringList(const QString&, const QString&)> openFiles;
  std::function<QString(const QString&, const QString&, const QString&)> saveFile;
  std::function<QString(const QString&, const QString&)> chooseFolder;
  std::function<std::optional<std::pair<int, int>>(int, int)> renumber;
  std::function<bool(QPrinter&)> printJob;
  std::function<bool(QPrinter&, bool)> printEditor;
  std::function<bool(TTextSearchDialog&)> search;
  std::function<void(QDialog&)> about;

  // Every message box answered OK.
  static std::unique_ptr<ScriptedDialogs> AnsweringOk() {
    // Only message gets an answer here. A test that triggers a file, print or search dialog sets
    // that member itself, or the call ends up in onScreen_ and waits for somebody at the screen.
    auto d = std::make_unique<ScriptedDialogs>();
    // The buttons on offer are ignored: a Yes/No question is answered Ok too, so a caller that
    // compares the answer with Yes does not see a match.
    d->message = [](const QString&, BoxKind, QMessageBox::StandardButtons) {
      return QMessageBox::Ok;
    };
    return d;
  }

  QMessageBox::StandardButton Message(const QString& text, BoxKind kind,
                                      QMessageBox::StandardButtons buttons) override {
    return message ? message(text, kind, buttons) : onScreen_.Message(text, kind, buttons);
  }
  std::optional<QString> Input(const QString& caption, const QString& prompt,
                               const QString& shown) override {
    return input ? input(caption, prompt, shown) : onScreen_.Input(caption, prompt, shown);
  }
  QString OpenFile(const QString& caption, const QString& filter) override {
    return openFile ? openFile(caption, filter) : onScreen_.OpenFile(caption, filter);
  }
  QStringList OpenFiles(const QString& filter, const QString& ext) override {
    return openFiles ? openFiles(filter, ext) : onScreen_.OpenFiles(filter, ext);
  }
  QString SaveFile(const QString& caption, const QString& filter, const QString& start) override {
    return saveFile ? saveFile(caption, filter, start) : onScreen_.SaveFile(caption, filter, start);
  }
  QString ChooseFolder(const QString& caption, const QString& start) override {
    return chooseFolder ? chooseFolder(caption, start) : onScreen_.ChooseFolder(caption, start);
  }
  std::optional<std::pair<int, int>> Renumber(int start, int step) override {
    return renumber ? renumber(start, step) : onScreen_.Renumber(start, step);
  }
  // The printer is passed on by reference, so a scripted function can read or set up the very
  // object the caller goes on with.
  bool PrintJob(QPrinter& printer) override {
    return printJob ? printJob(printer) : onScreen_.PrintJob(printer);
  }
  bool PrintEditor(QPrinter& printer, bool hasSelection) override {
    return printEditor ? printEditor(printer, hasSelection)
                       : onScreen_.PrintEditor(printer, hasSelection);
  }
  bool Search(TTextSearchDialog& dialog) override {
    return search ? search(dialog) : onScreen_.Search(dialog);
  }
  void About(QDialog& box) override {
    if (about) {
      about(box);
    } else {
      onScreen_.About(box);
    }
  }
  void Font(FontSpec& spec, const QString& title) override { onScreen_.Font(spec, title); }

 private:
  // Built with a null pointer because this object exists before the window does: it is moved into
  // the FormSetup from which the form is made.
  QtDialogs onScreen_{nullptr};
};

}  // namespace vexil::app::test
