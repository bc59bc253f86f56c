// SPDX-License-Identifier: GPL-3.0-or-later
// The console's keyboard side: the type-ahead queue, reading keys and lines, and the caret shown
// while reading.

#include "console/crt_console.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/vexil/error.h"

namespace vexil {

// While checkBreak_ is on, code 3 never enters the queue, even when no OnCheckBreak handler is
// set; with it off, it is queued like another key.
void TCrtConsole::KeyTyped(char16_t key) {
  if (checkBreak_ && key == 3) {
    if (OnCheckBreak) OnCheckBreak();
    return;
  }
  // A full queue drops the new key and keeps the older ones, so unread slots are not overwritten.
  if (keyCount_ >= crt::kKeyBufferSize) return;
  keyBuffer_[static_cast<size_t>((keyHead_ + keyCount_) % crt::kKeyBufferSize)] = key;
  ++keyCount_;
}

// Can return when OnQuit does: KeyPressed then still reports the queue, and Readkey goes on
// waiting for a key. The caret is hidden first because std::exit does not unwind the stack, so
// Readkey's Done would not run.
void TCrtConsole::ReportQuit() {
  if (reading_ && focused_) HideTextCaret();
  if (OnQuit) {
    OnQuit();
  } else {
    std::exit(255);
  }
}

bool TCrtConsole::KeyPressed() {
  Flush();  // let the view show what was written before we wait for the user
  if (waitHook_ && waitHook_(CrtWaitMode::Poll) == CrtWaitResult::Quit) ReportQuit();
  return keyCount_ > 0;
}

char16_t TCrtConsole::Readkey() {
  if (keyCount_ == 0) {
    // The hook is needed only when the queue is empty; keys already typed are returned without it.
    if (!waitHook_) throw Error("The console has no keyboard");
    reading_ = true;
    if (focused_) ShowTextCaret();
    // Resets the reading state on every way out of this block, including an exception thrown by
    // the hook or by OnQuit.
    struct Done {
      TCrtConsole& c;
      ~Done() {
        c.HideTextCaret();
        c.reading_ = false;
      }
    } done{*this};
    Flush();
    while (keyCount_ == 0) {
      // Wait may return for something other than a key, hence the loop; KeyPressed then flushes
      // new output and polls for pending input.
      if (waitHook_(CrtWaitMode::Wait) == CrtWaitResult::Quit) ReportQuit();
      KeyPressed();
    }
  }
  const char16_t key = keyBuffer_[static_cast<size_t>(keyHead_)];
  keyHead_ = (keyHead_ + 1) % crt::kKeyBufferSize;
  --keyCount_;
  return key;
}

std::string TCrtConsole::ReadLineFiltered(bool (*accept)(std::string_view text, char16_t key),
                                          bool alwaysEchoEnter) {
  std::string text;
  for (;;) {
    const char16_t key = Readkey();
    if (key == 13 || (checkEOF_ && key == 26)) {
      // With alwaysEchoEnter false, an empty entry ends without moving the cursor.
      if (alwaysEchoEnter || !text.empty()) write(char16_t{13});
      return text;
    }
    if (key == 8) {
      // Backspace stops at the start of the entry, so a prompt written before it stays intact.
      if (!text.empty()) {
        text.pop_back();
        write(char16_t{8});
      }
      continue;
    }
    if (accept(text, key)) {
      text.push_back(static_cast<char>(key));
      write(key);
    }
  }
}

namespace {

bool IsDigit(char16_t key) {
  return key >= '0' && key <= '9';
}
bool AcceptText(std::string_view, char16_t key) {
  return key >= 32 && key <= 255;
}
bool AcceptDigit(std::string_view, char16_t key) {
  return IsDigit(key);
}
bool AcceptSignedDigit(std::string_view text, char16_t key) {
  return IsDigit(key) || ((key == '+' || key == '-') && text.empty());
}
// One point at most, with or without digits before it: "-.5" passes key by key, while the second
// point of "1.2." is ignored.
bool AcceptFloat(std::string_view text, char16_t key) {
  return AcceptSignedDigit(text, key) || (key == '.' && text.find('.') == std::string_view::npos);
}

// The number modulo 2^32; digits only, so the low 16 or 8 bits are exact.
uint32_t DigitsModulo(std::string_view digits) {
  uint32_t v = 0;
  for (char c : digits)
    v = v * 10u + static_cast<uint32_t>(c - '0');
  return v;
}

}  // namespace

void TCrtConsole::Readln() {
  ReadLineFiltered(AcceptText, true);
}

void TCrtConsole::Readln(std::string& s) {
  s = ReadLineFiltered(AcceptText, true);
}

void TCrtConsole::Readln(int32_t& value) {
  value = ParseInteger(ReadLineFiltered(AcceptSignedDigit, false)).value_or(0);
}

// An empty line gives 0 and larger numbers wrap: 70000 is stored as 4464.
void TCrtConsole::Readln(uint16_t& value) {
  value = static_cast<uint16_t>(DigitsModulo(ReadLineFiltered(AcceptDigit, false)));
}

void TCrtConsole::Readln(uint8_t& value) {
  value = static_cast<uint8_t>(DigitsModulo(ReadLineFiltered(AcceptDigit, false)));
}

void TCrtConsole::Readln(long double& value) {
  value = ParseExtended(ReadLineFiltered(AcceptFloat, false)).value_or(0.0L);
}

void TCrtConsole::ShowTextCaret() {
  if (view_ == nullptr) return;
  Flush();
  // The cursor's row on view: the view may be scrolled away from the screen.
  const int row = CursorIndex() - startLine_;
  if (row < 0 || row >= screenSizeY_) {
    view_->HideCaret();
    return;
  }
  view_->ShowCaret((caret_.X - 1) * charSize_.X, row * charSize_.Y + charAscent_, charSize_.X, 2);
}

void TCrtConsole::HideTextCaret() {
  if (view_ != nullptr) view_->HideCaret();
}

// Readkey shows the caret only if focus is already there, so focus gained during a read must show
// it here.
void TCrtConsole::FocusIn() {
  focused_ = true;
  if (reading_) ShowTextCaret();
}

void TCrtConsole::FocusOut() {
  if (reading_) HideTextCaret();
  focused_ = false;
}

}  // namespace vexil
