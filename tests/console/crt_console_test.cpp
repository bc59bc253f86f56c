// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/crt_console.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "common/vexil/error.h"

namespace vexil {
namespace {

// Records what the console tells its view.
class RecordingView : public CrtView {
 public:
  // Each call replaces lastSpans, so a test sees the damage of the latest notification only, while
  // the counters add up over the view's whole life.
  void Changed(const CrtDamage& d) override {
    ++notifications;
    if (d.full) ++fulls;
    lastSpans.assign(d.spans.begin(), d.spans.end());
  }
  void Beep() override { ++beeps; }
  // The position arrives in pixels, not in cells. The last two arguments are not recorded.
  void ShowCaret(int x, int y, int, int) override {
    caretShown = true;
    caretX = x;
    caretY = y;
  }
  // The last position is kept after hiding, so a test can still check where the caret stood once a
  // read is over.
  void HideCaret() override { caretShown = false; }
  void Message(const std::string& text) override { messages.push_back(text); }

  int notifications = 0;
  int fulls = 0;
  int beeps = 0;
  bool caretShown = false;
  int caretX = -1;
  int caretY = -1;
  std::vector<CrtRowSpan> lastSpans;
  std::vector<std::string> messages;
};

// Thrown by OnQuit to leave a blocking read. It is no Error, so EXPECT_THROW can tell an ended
// wait from a console that cannot wait at all.
struct Quit {};

class CrtConsoleTest : public ::testing::Test {
 protected:
  CrtConsoleTest() {
    crt.SetView(&view);
    // The headless keyboard: each wait delivers the next scripted key.
    crt.SetWaitHook([this](CrtWaitMode mode) {
      // Only a real wait takes a key from the script. In the other modes the hook returns at once,
      // so polling for keys does not pull scripted ones in early.
      if (mode == CrtWaitMode::Wait) {
        if (script.empty()) return CrtWaitResult::Quit;
        crt.KeyTyped(script.front());
        script.pop_front();
      }
      return CrtWaitResult::Continue;
    });
    // An exception is the way out of the read here: it unwinds through Readkey or Readln to the
    // test.
    crt.OnQuit = [] { throw Quit{}; };
  }

  void Type(std::u16string_view keys) { script.insert(script.end(), keys.begin(), keys.end()); }
  // The index counts buffer lines from 0 and includes the scroll-back, unlike the rows of GoToXY.
  // at() throws for a line that does not exist yet. Each character is cut to one byte.
  std::string Line(int index) const {
    std::string s;
    for (const ScreenChar& c : crt.ScreenBuffer().at(static_cast<size_t>(index))) {
      s.push_back(static_cast<char>(c.Char));
    }
    return s;
  }
  // Counts from the corner of the text window, while CaretPos counts from the corner of the
  // screen. The two agree only while the window starts at 1, 1.
  CrtPoint Where() const { return {crt.WhereX(), crt.WhereY()}; }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    // An empty console has LastLine -1, so the loop does not run and the result is an empty
    // vector.
    for (int i = 0; i <= crt.LastLine(); ++i)
      lines.push_back(Line(i));
    return lines;
  }
  // The buffer's text with the lines that wrap joined to the next one.
  std::string JoinedText() const {
    // A bar marks the end of a line that does not wrap. "abcdefghij" wrapping into "kl" gives
    // "abcdefghijkl|", so texts laid out at different widths can be compared.
    std::string s;
    for (int i = 0; i <= crt.LastLine(); ++i)
      s += Line(i) + (crt.WrapsToNext(i) ? "" : "|");
    return s;
  }

  // Declared before crt, so it is destroyed after the console that was given its address.
  RecordingView view;
  TCrtConsole crt;
  std::deque<char16_t> script;
};

TEST_F(CrtConsoleTest, FreshConsoleIsEmptyAndFirstCharacterCreatesLineZero) {
  EXPECT_EQ(crt.LastLine(), -1);
  EXPECT_EQ(crt.CaretPos(), (CrtPoint{1, 1}));
  EXPECT_EQ(crt.WindowRect(), (CrtRect{1, 1, 80, 25}));
  crt.write("A");
  EXPECT_EQ(crt.LastLine(), 0);
  EXPECT_EQ(crt.Text(), "A\r\n");
  EXPECT_EQ(crt.ScreenBuffer()[0][0], (ScreenChar{u'A', crt::kSilver, crt::kBlack}));
}

TEST_F(CrtConsoleTest, WrapIsDeferredToTheNextNonEmptyWrite) {
  // Eighty characters fill the row exactly and leave the cursor at column 81, one past the edge.
  // The new line starts only when more text comes: a following "y" lands in column 1 of row 2, and
  // an empty write changes nothing.
  const std::string full(80, 'x');
  struct Case {
    std::vector<std::string> writes;
    std::string text;
    CrtPoint where;
  };
  // A row that only the cursor has reached is not part of the text. After a full row and CR the
  // cursor is on row 3, yet Text still holds one line.
  const Case cases[] = {
      {{full}, full + "\r\n", {81, 1}},
      {{full, ""}, full + "\r\n", {81, 1}},
      {{full, "y"}, full + "\r\ny\r\n", {2, 2}},
      {{full + "y"}, full + "\r\ny\r\n", {2, 2}},
      // One window width and CR in the same call: the wrap and the CR each start a line.
      {{full + "\r"}, full + "\r\n", {1, 3}},
      {{full, "\r"}, full + "\r\n", {1, 3}},
      {{std::string(79, 'x') + "\r"}, std::string(79, 'x') + "\r\n", {1, 2}},
      // Dropped codes: LF, TAB, ESC alone, DEL is stored (it is in 32..255).
      {{"a\nb\tc\x1b"
        "d\x7f"},
       "abcd\x7f\r\n",
       {6, 1}},
  };
  for (const Case& c : cases) {
    TCrtConsole con;
    for (const std::string& w : c.writes)
      con.write(w);
    EXPECT_EQ(con.Text(), c.text) << c.writes[0].size();
    EXPECT_EQ((CrtPoint{con.WhereX(), con.WhereY()}), c.where) << c.writes[0].size();
  }
}

TEST_F(CrtConsoleTest, WritesEveryArgumentKindThroughOneFormatter) {
  crt.write(u"é€x");  // the euro sign is above 255 and dropped
  // The arguments are joined without separators: c, -12, 65535, 7, 2.5 and s. The uint8_t is
  // written as the digit 7, not as character code 7, which would beep.
  crt.write('c', int32_t{-12}, uint16_t{65535}, uint8_t{7}, 2.5L, "s");
  crt.Writeln(1e20L);
  crt.Writeln();
  crt.Writeln("end");
  EXPECT_EQ(crt.Text(), "\xe9xc-126553572.5s1E20\r\n\r\nend\r\n");
}

TEST_F(CrtConsoleTest, BackspaceBlanksTheCellButNeverLeavesTheLine) {
  crt.TextColor(crt::kRed);
  // Backspace moves left and puts a blank in the current colour there. The cell stays, so the line
  // is still two cells long.
  crt.write("ab\b");
  EXPECT_EQ(Line(0), "a ");
  EXPECT_EQ(crt.ScreenBuffer()[0][1].Color, crt::kRed);
  EXPECT_EQ(crt.WhereX(), 2);

  // From column 2 the first backspace blanks the "a"; the other two find the cursor in column 1
  // and do nothing.
  crt.write("\b\b\b");
  EXPECT_EQ(Line(0), "  ");
  EXPECT_EQ(Where(), (CrtPoint{1, 1}));

  // CR has started row 2, and backspace does not go back up to the line above.
  crt.write("\r\b");
  EXPECT_EQ(Where(), (CrtPoint{1, 2}));

  // Left column of a text window further right.
  crt.Window(10, 5, 40, 10);
  crt.write("\b");
  EXPECT_EQ(crt.CaretPos(), (CrtPoint{10, 5}));
}

TEST_F(CrtConsoleTest, BellBeepsAndCtrlCClearsInSilver) {
  crt.TextColor(crt::kRed);
  crt.TextBackGround(crt::kNavy);
  crt.write("x\a");
  EXPECT_EQ(view.beeps, 1);
  // Code 3 empties the buffer and sets the text colour back to silver, but the background stays,
  // so the cleared screen is filled with navy.
  crt.write("\x03");
  EXPECT_EQ(crt.LastLine(), -1);
  EXPECT_EQ(crt.CurColor(), crt::kSilver);
  EXPECT_EQ(crt.FillColor(), crt::kNavy);
  EXPECT_EQ(crt.Font().color, crt::kSilver);
}

TEST_F(CrtConsoleTest, EscapeSequences) {
  struct Case {
    const char* name;
    int startX, startY;  // GoToXY before the sequence
    const char* text;
    int x, y;
  };
  const Case cases[] = {
      {"H two", 3, 3, "\x1b[5;10H", 10, 5},
      {"H clamped", 3, 3, "\x1b[99;999H", 80, 25},
      {"H zero", 3, 3, "\x1b[0;0H", 1, 1},
      {"H row only", 7, 3, "\x1b[5H", 7, 5},
      {"H none", 7, 3, "\x1b[H", 1, 1},
      {"f", 7, 3, "\x1b[2;4f", 4, 2},
      {"H three ignored", 7, 3, "\x1b[1;2;3H", 7, 3},
      {"A", 5, 10, "\x1b[3A", 5, 7},
      {"A stops", 5, 2, "\x1b[3A", 5, 1},
      {"A default", 5, 10, "\x1b[A", 5, 9},
      {"B clamped", 5, 20, "\x1b[9B", 5, 25},
      {"C clamped", 75, 1, "\x1b[9C", 80, 1},
      {"C beyond any count", 75, 1, "\x1b[99999999999C", 80, 1},
      {"B beyond any count", 5, 20, "\x1b[2147483647B", 5, 25},
      {"D", 75, 1, "\x1b[ 5 D", 70, 1},
      {"D stops", 3, 1, "\x1b[9D", 1, 1},
      {"unknown consumed", 3, 1, "\x1b[5Zq", 4, 1},
      {"parameters beyond ten", 3, 3, "\x1b[1;2;3;4;5;6;7;8;9;10;11;12m", 3, 3},
      {"ESC without [", 3, 1, "\x1bX", 4, 1},
      {"sequence at the end", 3, 1, "\x1b[", 3, 1},
  };
  for (const Case& c : cases) {
    TCrtConsole con;
    con.GoToXY(c.startX, c.startY);
    con.WriteAnsi(c.text);
    EXPECT_EQ((CrtPoint{con.WhereX(), con.WhereY()}), (CrtPoint{c.x, c.y})) << c.name;
  }
}

TEST_F(CrtConsoleTest, EscapeColoursAndClearing) {
  crt.WriteAnsi("\x1b[31;44mA\x1b[0m\x1b[1mB\x1b[33;47mC");
  // Used only before the clearing further down, which removes the line it refers to.
  const TScreenLine& line = crt.ScreenBuffer()[0];
  EXPECT_EQ(line[0], (ScreenChar{u'A', crt::kMaroon, crt::kNavy}));
  // Codes 0 and 1 leave the current colours alone, so B looks like A.
  EXPECT_EQ(line[1], (ScreenChar{u'B', crt::kMaroon, crt::kNavy}));
  EXPECT_EQ(line[2], (ScreenChar{u'C', crt::kYellow, crt::kSilver}));

  crt.WriteAnsi("\x1b[0J\x1b[1J\x1b[J");
  // Only parameter 2 clears the screen. J with 0, with 1 or with no parameter keeps the text.
  EXPECT_EQ(crt.Text(), "ABC\r\n");
  crt.WriteAnsi("\x1b[2J");
  EXPECT_EQ(crt.LastLine(), -1);
  // The clear takes the current background as its fill colour, here the silver set by code 47.
  EXPECT_EQ(crt.FillColor(), crt::kSilver);
}

TEST_F(CrtConsoleTest, EscapeKCutsTheLineAtTheCursor) {
  crt.WriteAnsi("abcdef\x1b[1;3H\x1b[K");
  EXPECT_EQ(crt.Text(), "ab\r\n");
  // A span is the row, the first cell and the cell after the last, counted from 0. Writing six
  // letters and cutting four of them happen in one call, so their damage is merged into cells 0 to
  // 6.
  EXPECT_EQ(view.lastSpans, (std::vector<CrtRowSpan>{{0, 0, 6}}));
  // Parameter 2 does not empty the whole line: "ab" before the cursor stays, and the "!" lands in
  // column 3.
  crt.WriteAnsiln("\x1b[2K!");
  EXPECT_EQ(crt.Text(), "ab!\r\n");
  EXPECT_EQ(Where(), (CrtPoint{1, 2}));
}

TEST_F(CrtConsoleTest, InvalidParameterRaisesAfterWritingTheRest) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"a\x1b[5;Hb", "'' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    TCrtConsole con;
    try {
      con.WriteAnsi(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(con.Text(), "ab\r\n");  // the bad sequence is not performed
  }
}

TEST_F(CrtConsoleTest, AParameterBeyondTheIntegerRangeIsTheLargest) {
  const std::pair<const char*, CrtPoint> cases[] = {
      {"\x1b[99999999999;5H", {5, 25}},
      {"\x1b[3;99999999999999999999999H", {80, 3}},
      {"\x1b[2147483648A", {4, 1}},
  };
  for (const auto& [text, where] : cases) {
    TCrtConsole con;
    con.GoToXY(4, 6);
    EXPECT_NO_THROW(con.WriteAnsi(text)) << text;
    EXPECT_EQ((CrtPoint{con.WhereX(), con.WhereY()}), where) << text;
  }
}

// The state a text leaves on the console: its characters with their colours, and the cursor.
std::string ConsoleState(const TCrtConsole& con) {
  std::string state =
      con.Text() + "@" + std::to_string(con.WhereX()) + "," + std::to_string(con.WhereY()) + ":";
  for (const TScreenLine& line : con.ScreenBuffer())
    for (const ScreenChar& c : line)
      state += std::to_string(c.Color) + "/" + std::to_string(c.BackColor) + " ";
  return state;
}

// A sequence that one write ends in the middle of is completed by the next, as a terminal
// does: every cut of a cursor move, a colour change and a clear gives the same screen as the
// whole text in one write, also when the cut falls between two of three writes.
TEST_F(CrtConsoleTest, ASequenceSplitAcrossWritesActsAsOne) {
  const std::string sequences[] = {"\x1b[5;10H", "\x1b[ 31 ; 44 m", "\x1b[2J", "\x1b[12C"};
  for (const std::string& seq : sequences) {
    const std::string whole = "ab" + seq + "cd";
    TCrtConsole once;
    once.WriteAnsi("xy\r\n");
    once.WriteAnsi(whole);
    const std::string expected = ConsoleState(once);
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
      for (size_t second = cut; second <= whole.size(); second += 3) {
        SCOPED_TRACE(testing::PrintToString(whole) + " cut at " + std::to_string(cut) + " and " +
                     std::to_string(second));
        TCrtConsole split;
        split.WriteAnsi("xy\r\n");
        split.WriteAnsi(whole.substr(0, cut));
        split.WriteAnsi(whole.substr(cut, second - cut));
        split.WriteAnsi(whole.substr(second));
        EXPECT_EQ(ConsoleState(split), expected);
      }
    }
    // The same through the wide-character writes.
    TCrtConsole wide;
    wide.WriteAnsi(u"xy\r\n");
    const std::u16string w(whole.begin(), whole.end());
    wide.WriteAnsi(std::u16string_view(w).substr(0, 4));
    wide.WriteAnsi(std::u16string_view(w).substr(4));
    EXPECT_EQ(ConsoleState(wide), expected);
  }
  // The empty number of a held sequence is found once it is complete.
  TCrtConsole con;
  EXPECT_NO_THROW(con.WriteAnsi("a\x1b[5;"));
  EXPECT_THROW(con.WriteAnsi("Hb"), Error);
  EXPECT_EQ(con.Text(), "ab\r\n");
}

TEST_F(CrtConsoleTest, GoToXYPadsWithBlanksAndWorksInsideTheWindow) {
  crt.TextBackGround(crt::kGreen);
  crt.ClrScr();  // fill colour green
  crt.GoToXY(4, 3);
  ASSERT_EQ(crt.LastLine(), 2);
  EXPECT_EQ(crt.ScreenBuffer()[2].size(), 3u);
  EXPECT_EQ(crt.ScreenBuffer()[2][0], (ScreenChar{u' ', crt::kSilver, crt::kGreen}));
  EXPECT_TRUE(crt.ScreenBuffer()[1].empty());

  crt.Window(11, 6, 30, 10);
  EXPECT_EQ(crt.CaretPos(), (CrtPoint{11, 6}));
  crt.GoToXY(2, 3);
  // Window coordinates start at 1, so column 2 in a window that begins at 11 is screen column 12,
  // and row 3 from row 6 is screen row 8.
  EXPECT_EQ(crt.CaretPos(), (CrtPoint{12, 8}));
  EXPECT_EQ(Where(), (CrtPoint{2, 3}));

  // Text wraps at the window's right edge back to its left column.
  crt.write(std::string(20, 'w'));
  // The window is 20 columns wide. From its column 2 only 19 characters fit; the twentieth goes to
  // the next row at screen column 11, behind ten blanks that pad the new line.
  EXPECT_EQ(Line(7), std::string(11, ' ') + std::string(19, 'w'));
  EXPECT_EQ(Line(8), std::string(10, ' ') + "w");

  // Positions beyond the hard limit are held inside it.
  crt.Window(1, 1, 80, 25);
  crt.GoToXY(100000, -5);
  // The column may go one past the limit, just as the cursor waits past the edge after a full row.
  // The negative row becomes 1.
  EXPECT_EQ(crt.CaretPos(), (CrtPoint{crt::kMaxCells + 1, 1}));
}

TEST_F(CrtConsoleTest, OutputPastTheBottomScrollsIntoTheScrollBack) {
  for (int i = 0; i < 31; ++i)
    crt.Writeln("line ", int32_t{i});
  // 31 lines written, the cursor waits on an empty line at the bottom.
  EXPECT_EQ(crt.StartLine(), 7);
  EXPECT_EQ(crt.LastLine(), 31);
  EXPECT_EQ(Where(), (CrtPoint{1, 25}));
  EXPECT_EQ(Line(30), "line 30");

  crt.ToFirst();
  EXPECT_EQ(crt.StartLine(), 0);
  // Output while scrolled back goes to the screen and brings the view back to it; the lines on
  // view are not overwritten.
  crt.write("X");
  EXPECT_EQ(crt.StartLine(), 7);
  EXPECT_EQ(Line(24), "line 24");
  EXPECT_EQ(Line(31), "X");
  crt.ToFirst();

  // Each step starts from where the one before ended. A line command moves by three lines and a
  // page command by up to a screen, both held between 0 and 7.
  struct Step {
    void (TCrtConsole::*op)();
    int startLine;
  };
  const Step steps[] = {
      {&TCrtConsole::LineDown, 3}, {&TCrtConsole::LineDown, 6},
      {&TCrtConsole::LineDown, 7},  // stops at LastLine - ScreenSizeY + 1
      {&TCrtConsole::LineDown, 7}, {&TCrtConsole::PageUp, 0},
      {&TCrtConsole::PageDown, 7}, {&TCrtConsole::LineUp, 4},
      {&TCrtConsole::LineUp, 1},   {&TCrtConsole::LineUp, 0},
      {&TCrtConsole::LineUp, 0},   {&TCrtConsole::ToLast, 7},
      {&TCrtConsole::PageUp, 0},   {&TCrtConsole::ToLast, 7},
  };
  for (const Step& step : steps) {
    (crt.*step.op)();
    EXPECT_EQ(crt.StartLine(), step.startLine);
  }

  // The last step left the view at 7. While the screen is locked, the scroll commands leave it
  // there.
  crt.LockScreen();
  crt.ToFirst();
  crt.PageUp();
  EXPECT_EQ(crt.StartLine(), 7);
  crt.UnlockScreen();
}

TEST_F(CrtConsoleTest, ScrollToHoldsTheViewInsideTheScrollBackAndNotWhileLocked) {
  for (int i = 0; i < 40; ++i)
    crt.Writeln("line ", int32_t{i});
  EXPECT_EQ(crt.ScrollLimit(), 16);  // 40 lines and the empty one under the cursor, 25 rows
  crt.ScrollTo(5);
  EXPECT_EQ(crt.StartLine(), 5);
  // StartLine is the first line on view and ScreenTop the first line of the screen that output
  // goes to. Scrolling back moves only the first of them.
  EXPECT_EQ(crt.ScreenTop(), 16);
  crt.ScrollTo(-3);
  EXPECT_EQ(crt.StartLine(), 0);
  crt.ScrollTo(1000);
  EXPECT_EQ(crt.StartLine(), 16);
  crt.LockScreen();
  crt.ScrollTo(2);
  EXPECT_EQ(crt.StartLine(), 16);
  crt.UnlockScreen();
}

TEST_F(CrtConsoleTest, ScrollingWithoutScrollBackDoesNothing) {
  // With so few lines LastLine - ScreenSizeY + 1 is negative, so the scroll limit has to be held
  // at 0.
  crt.Writeln("only");
  crt.ToLast();
  crt.LineDown();
  crt.PageDown();
  crt.LineUp();
  EXPECT_EQ(crt.StartLine(), 0);
}

TEST_F(CrtConsoleTest, DelLineAndInsLine) {
  for (const char* s : {"a", "b", "c", "d"})
    crt.Writeln(s);
  crt.GoToXY(1, 2);
  // Removes the line under the cursor and moves the later ones up. The cursor stays on row 2, so
  // InsLine opens an empty line at that place and "new" fills it.
  crt.DelLine();
  EXPECT_EQ(crt.Text(), "a\r\nc\r\nd\r\n");
  crt.InsLine();
  crt.write("new");
  EXPECT_EQ(crt.Text(), "a\r\nnew\r\nc\r\nd\r\n");
  crt.ClrScr();  // nothing to remove: the buffer stays empty
  crt.DelLine();
  EXPECT_EQ(crt.LastLine(), -1);
}

TEST_F(CrtConsoleTest, ChangesAreReportedOncePerCallWithTheTouchedCells) {
  crt.write("hello");
  EXPECT_EQ(view.notifications, 1);
  EXPECT_EQ(view.lastSpans, (std::vector<CrtRowSpan>{{0, 0, 5}}));

  crt.WriteAnsi("\x1b[3;10Hab\x1b[1;2Hz");
  EXPECT_EQ(view.notifications, 2);
  // The spans come ordered by row, although row 2 was written first. Its span starts at 0 because
  // the nine blanks in front of "ab" are new cells as well.
  EXPECT_EQ(view.lastSpans, (std::vector<CrtRowSpan>{{0, 1, 2}, {2, 0, 11}}));

  // Writes between BeginUpdate and EndUpdate are collected, so two of them give a single
  // notification.
  crt.BeginUpdate();
  crt.write("1");
  crt.write("2");
  crt.EndUpdate();
  EXPECT_EQ(view.notifications, 3);

  const int fulls = view.fulls;
  // Writeln on the bottom row scrolls, which moves everything on view. This is reported as one
  // full repaint.
  crt.GoToXY(1, 25);
  crt.Writeln("scroll");
  EXPECT_EQ(view.fulls, fulls + 1);
}

TEST_F(CrtConsoleTest, GraphicsModeKeepsTheBufferOnClrScr) {
  crt.write("text");
  // In graphics mode neither ClrScr nor the clear sequence touches the text; once the mode is off,
  // ClrScr empties the buffer again.
  crt.SetGraficMode(true);
  crt.ClrScr();
  crt.WriteAnsi("\x1b[2J");
  EXPECT_EQ(crt.Text(), "text\r\n");
  crt.SetGraficMode(false);
  crt.ClrScr();
  EXPECT_EQ(crt.Text(), "");
}

TEST_F(CrtConsoleTest, CreateWndMeasuresOnceTakesTheColoursAndClears) {
  // The cell height is the second number plus the third, 14 + 2 = 16. CreateWnd widens the cell
  // from 7 to 9 pixels.
  crt.SetFontMeasurer([](const CrtFont&) { return CrtFontMetrics{7, 14, 2, 11}; });
  crt.write("old");
  crt.CreateWnd(crt::kNavy);
  EXPECT_EQ(crt.CharSize(), (CrtPoint{9, 16}));  // the average width and two more
  EXPECT_EQ(crt.CurColor(), crt::kSilver);       // the font's colour
  EXPECT_EQ(crt.CurBackColor(), crt::kNavy);
  EXPECT_EQ(crt.FillColor(), crt::kNavy);
  EXPECT_EQ(crt.LastLine(), -1);
  EXPECT_EQ(crt.Width(), 80 * 9);
  EXPECT_EQ(crt.Height(), 25 * 16);
}

TEST_F(CrtConsoleTest, AssignCopiesSettingsAndADeepCopyOfTheBuffer) {
  int executed = 0;
  crt.OnExecute = [&] { ++executed; };
  crt.write("abc");
  crt.Writeln();
  crt.write("d");
  crt.LowVideo();
  crt.SetCheckEOF(true);
  crt.SetScreenSizeX(40);
  TCrtConsole copy;
  copy.Assign(crt);
  EXPECT_EQ(copy.Text(), "abc\r\nd\r\n");
  EXPECT_EQ(copy.CrtTextVideoMode(), TCrtTextVideoMode::crtLowVideo);
  EXPECT_TRUE(copy.CheckEOF());
  EXPECT_EQ(copy.ScreenSizeX(), 40);
  EXPECT_EQ(copy.Width(), crt.Width());
  // Written to the source after the copy was made, so a shared buffer would show the "e" in both.
  crt.write("e");
  EXPECT_EQ(copy.Text(), "abc\r\nd\r\n");  // the buffers are apart
  EXPECT_FALSE(copy.Executed());
  // The copied handler still refers to this test's counter, so running the copy raises it.
  copy.Execute();  // the events came along
  EXPECT_EQ(executed, 1);
  EXPECT_TRUE(copy.Executed());
}

TEST(CrtColors, PaletteAndVideoModes) {
  EXPECT_EQ(DefaultColorFromIndex(4), crt::kMaroon);
  EXPECT_EQ(DefaultColorFromIndex(6), crt::kOlive);
  EXPECT_EQ(DefaultColorFromIndex(14), crt::kYellow);
  EXPECT_EQ(DefaultColorFromIndex(0), crt::kBlack);
  // Only 0 to 15 are palette indexes. From 16 on the value already is a colour and comes back
  // unchanged.
  EXPECT_EQ(DefaultColorFromIndex(16), 16u);
  EXPECT_EQ(DefaultColorFromIndex(0x123456), 0x123456u);

  struct Case {
    TCrtTextVideoMode mode;
    CrtColor in, out;
  };
  // Each of the three colour bytes is changed on its own. Low video takes 0x80 off the bright
  // ones: FF becomes 7F and C0 becomes 40, but BF stays. High video adds 0x80 and stops at FF: 80
  // and 7F both become FF, 00 becomes 80.
  const Case cases[] = {
      {TCrtTextVideoMode::crtNormVideo, 0x00C07F10, 0x00C07F10},
      {TCrtTextVideoMode::crtLowVideo, 0x00FFC0BF, 0x007F40BF},
      {TCrtTextVideoMode::crtHighVideo, 0x00807F00, 0x00FFFF80},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VideoColor(c.mode, c.in), c.out);

  TCrtConsole crt;
  RecordingView view;
  crt.SetView(&view);
  crt.LowVideo();
  EXPECT_EQ(crt.CrtTextVideoMode(), TCrtTextVideoMode::crtLowVideo);
  crt.LowVideo();
  EXPECT_EQ(view.fulls, 1);  // only a change repaints
}

// ---- keyboard ----

TEST_F(CrtConsoleTest, CtrlCWithCheckBreakNeverReachesReadkey) {
  int breaks = 0;
  crt.OnCheckBreak = [&] { ++breaks; };
  // The literal is split because a hex escape takes in every hex digit after it: "\x03a" would be
  // the single character 0x3A.
  Type(
      u"\x03"
      u"a");
  // Code 3 runs OnCheckBreak and is not returned, so the read goes on to the next key.
  EXPECT_EQ(crt.Readkey(), u'a');
  EXPECT_EQ(breaks, 1);

  // With the check off, code 3 is a key like the others.
  crt.SetCheckBreak(false);
  crt.KeyTyped(3);
  EXPECT_EQ(crt.Readkey(), 3);
}

TEST_F(CrtConsoleTest, QueueHolds256KeysOldestFirstAndDropsTheRest) {
  for (int i = 0; i < 300; ++i)
    crt.KeyTyped(static_cast<char16_t>(1000 + i));
  // The keys 1000 to 1255 are kept and the last 44 are lost. Starting at 1000 also keeps code 3
  // out, which the break check would take.
  EXPECT_EQ(crt.KeyCount(), 256);
  EXPECT_TRUE(crt.KeyPressed());
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(crt.Readkey(), 1000 + i);
  EXPECT_FALSE(crt.KeyPressed());
  // Room again after reading, and the order holds across the queue's wrap-around.
  for (int i = 0; i < 10; ++i)
    crt.KeyTyped(static_cast<char16_t>('a' + i));
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(crt.Readkey(), 'a' + i);
}

TEST_F(CrtConsoleTest, ReadkeyShowsTheCaretOnlyWhileWaitingWithFocus) {
  crt.FocusIn();
  crt.GoToXY(3, 2);
  bool shownWhileWaiting = false;
  // Replaces the fixture's hook. The caret must be looked at from inside the wait, because it is
  // hidden again by the time Readkey returns.
  crt.SetWaitHook([&](CrtWaitMode mode) {
    if (mode == CrtWaitMode::Wait) {
      shownWhileWaiting = view.caretShown && crt.Reading();
      crt.KeyTyped(u'k');
    }
    return CrtWaitResult::Continue;
  });
  EXPECT_EQ(crt.Readkey(), u'k');
  EXPECT_TRUE(shownWhileWaiting);
  // Column 3 begins after two cells of 8 pixels. Row 2 begins at pixel 15, and the caret stands 12
  // pixels below the top of its row.
  EXPECT_EQ(view.caretX, 2 * 8);
  EXPECT_EQ(view.caretY, 15 + 12);
  EXPECT_FALSE(view.caretShown);
  EXPECT_FALSE(crt.Reading());
}

TEST_F(CrtConsoleTest, QuitWhileWaitingEndsTheRead) {
  EXPECT_THROW(crt.Readkey(), Quit);
  // The reading state is reset even when an exception leaves the read.
  EXPECT_FALSE(crt.Reading());
  TCrtConsole headless;
  // Without a wait hook no key could ever arrive, so the read raises an error instead of waiting
  // forever.
  EXPECT_THROW(headless.Readkey(), Error);
}

TEST_F(CrtConsoleTest, ReadlnFilters) {
  struct Case {
    const char* name;
    std::u16string keys;
    std::string echo;  // the console's text afterwards
    int row;           // the cursor's row afterwards: 2 when Enter was echoed
    long double value;
    char form;  // s string, i Integer, w Word, b Byte, e Extended
    std::string text = {};
  };
  // Refused keys are not echoed: a minus is taken only as the first character, a second decimal
  // point is dropped. Word and Byte keep the low bits, 70000 - 65536 = 4464 and 300 - 256 = 44,
  // while an Integer out of range becomes 0. Enter on an empty number is not echoed, so the cursor
  // stays on row 1; on an empty string it moves to row 2.
  const Case cases[] = {
      {"string",
       u"ab\x08"
       u"c\x01\r",
       "ac\r\n", 2, 0, 's', "ac"},
      {"string empty", u"\r", "", 2, 0, 's', ""},
      {"integer minus after digit", u"1-2\r", "12\r\n", 2, 12, 'i'},
      {"integer sign", u"-42\r", "-42\r\n", 2, -42, 'i'},
      {"integer sign again after backspace", u"-\x08+7\r", "+7\r\n", 2, 7, 'i'},
      {"integer empty, no echo", u"x\r", "", 1, 0, 'i'},
      {"integer sign alone", u"-\r", "-\r\n", 2, 0, 'i'},
      {"integer beyond the range", u"99999999999\r", "99999999999\r\n", 2, 0, 'i'},
      {"word truncated", u"70000\r", "70000\r\n", 2, 4464, 'w'},
      {"word refuses sign", u"-5\r", "5\r\n", 2, 5, 'w'},
      {"byte truncated", u"300\r", "300\r\n", 2, 44, 'b'},
      {"extended second point", u"1.2.5\r", "1.25\r\n", 2, 1.25L, 'e'},
      {"extended sign", u"-.5\r", "-.5\r\n", 2, -0.5L, 'e'},
      {"extended point alone", u".\r", ".\r\n", 2, 0, 'e'},
  };
  for (const Case& c : cases) {
    TCrtConsole con;
    std::deque<char16_t> keys(c.keys.begin(), c.keys.end());
    con.SetWaitHook([&](CrtWaitMode mode) {
      if (mode == CrtWaitMode::Wait && !keys.empty()) {
        con.KeyTyped(keys.front());
        keys.pop_front();
      }
      return CrtWaitResult::Continue;
    });
    long double value = 0;
    std::string text;
    switch (c.form) {
      case 's':
        con.Readln(text);
        break;
      case 'i': {
        // Starts at a value no case expects, so an expected 0 shows that Readln stored it. The
        // Word and Byte cases start at 1 for the same purpose.
        int32_t v = -1;
        con.Readln(v);
        value = v;
        break;
      }
      case 'w': {
        uint16_t v = 1;
        con.Readln(v);
        value = v;
        break;
      }
      case 'b': {
        uint8_t v = 1;
        con.Readln(v);
        value = v;
        break;
      }
      default:
        con.Readln(value);
        break;
    }
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(con.Text(), c.echo) << c.name;
    EXPECT_EQ(con.WhereY(), c.row) << c.name;
    // Nothing may be left over: the read has to end at the Enter, not before it.
    EXPECT_TRUE(keys.empty()) << c.name;
  }
}

TEST_F(CrtConsoleTest, ReadlnEndsOnCtrlZOnlyWithCheckEOF) {
  Type(
      u"ab\x1a"
      u"c\r");
  std::string s;
  crt.Readln(s);
  EXPECT_EQ(s, "abc");  // Ctrl+Z is not a text key, so it is ignored

  crt.SetCheckEOF(true);
  // No Enter follows. If Ctrl+Z did not end the read, the empty script would throw Quit.
  Type(u"de\x1a");
  crt.Readln(s);
  EXPECT_EQ(s, "de");
  EXPECT_TRUE(script.empty());
}

// ---- size, font ----

TEST_F(CrtConsoleTest, ScreenSizeSetters) {
  // Zero is refused with a message and the old size stays, while a value above 256 is cut to 256.
  crt.SetScreenSizeX(0);
  EXPECT_EQ(view.messages, (std::vector<std::string>{"Value must be in [1..256]"}));
  EXPECT_EQ(crt.ScreenSizeX(), 80);

  crt.GoToXY(5, 5);
  crt.SetScreenSizeX(1000);
  EXPECT_EQ(crt.ScreenSizeX(), 256);
  EXPECT_EQ(crt.Width(), 256 * 8);
  EXPECT_EQ(crt.WindowRect(), (CrtRect{1, 1, 256, 25}));
  // The cursor keeps its cell: output goes on where it was.
  EXPECT_EQ(crt.CaretPos(), (CrtPoint{5, 5}));

  crt.SetScreenSizeY(40);
  EXPECT_EQ(crt.Height(), 40 * 15);
  EXPECT_EQ(crt.WindowRect(), (CrtRect{1, 1, 256, 40}));

  // While the screen is locked, all three ways to change the size have no effect.
  crt.LockScreen();
  crt.SetScreenSizeY(10);
  crt.SetScreenSize(50, 10);
  crt.Resize(100, 100);
  EXPECT_EQ(crt.ScreenSizeY(), 40);
  crt.UnlockScreen();

  crt.SetScreenSize(256, 10);  // 256 columns leave the old size
  EXPECT_EQ(crt.ScreenSizeY(), 40);
  crt.SetScreenSize(72, 46);
  EXPECT_EQ(crt.WindowRect(), (CrtRect{1, 1, 72, 46}));
  EXPECT_EQ(crt.Width(), 72 * 8);
}

// Ten columns, four rows: "Hello", then 23 letters that wrapped twice, the cursor after them.
TEST_F(CrtConsoleTest, ANewWidthJoinsWrappedLinesAndBreaksThemAgain) {
  struct Case {
    int cols;
    std::vector<std::string> lines;
    CrtPoint caret;  // after the re-layout, on a screen of four rows
  };
  // The text's 23 letters are cut afresh at each width: at 7 into three full rows and "vw", which
  // leaves the cursor in column 3. With "Hello" that makes five lines on four rows, so the first
  // has scrolled off and the cursor is on row 4.
  const Case cases[] = {
      {24, {"Hello", "abcdefghijklmnopqrstuvw"}, {24, 2}},
      // Exactly one row: the cursor waits past the edge, the next character wraps.
      {23, {"Hello", "abcdefghijklmnopqrstuvw"}, {24, 2}},
      {7, {"Hello", "abcdefg", "hijklmn", "opqrstu", "vw"}, {3, 4}},
      {5, {"Hello", "abcde", "fghij", "klmno", "pqrst", "uvw"}, {4, 4}},
      // A line the output ended is broken too when it no longer fits.
      {4, {"Hell", "o", "abcd", "efgh", "ijkl", "mnop", "qrst", "uvw"}, {4, 4}},
  };
  const std::vector<std::string> original = {"Hello", "abcdefghij", "klmnopqrst", "uvw"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cols);
    // The rows of the table share one console, so the starting size and an empty buffer are
    // restored each time.
    crt.SetScreenSize(10, 4);
    crt.ClrScr();
    crt.Writeln("Hello");
    crt.write("abcdefghijklmnopqrstuvw");
    ASSERT_EQ(Lines(), original);

    crt.SetScreenSize(c.cols, 4);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(crt.CaretPos(), c.caret);
    EXPECT_EQ(crt.WindowRect(), (CrtRect{1, 1, c.cols, 4}));
    // The newest lines fill the screen.
    EXPECT_EQ(crt.StartLine(), std::max(0, crt.LastLine() - 3));
    EXPECT_EQ(crt.StartLine(), crt.ScreenTop());

    // Output goes on after the same character.
    crt.write("!");
    // At 23 columns the "!" goes to a row of its own, and at 24 it still fits behind the w.
    // Joining the wrapped lines hides that difference.
    EXPECT_EQ(JoinedText(), "Hello|abcdefghijklmnopqrstuvw!|");

    // And the old width brings the old lines back.
    crt.SetScreenSize(10, 4);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Hello", "abcdefghij", "klmnopqrst", "uvw!"}));
    EXPECT_EQ(crt.CaretPos(), (CrtPoint{5, 4}));
  }
}

TEST_F(CrtConsoleTest, ReLayoutKeepsLineEndsWindowLinesAndTheScrolledBackView) {
  crt.SetScreenSize(10, 4);
  // A line ended by the output at the edge is not joined to the next.
  crt.Writeln("0123456789");
  crt.Writeln("next");
  // Lines that wrapped inside a smaller window keep their own layout.
  crt.Window(3, 1, 6, 4);
  // The window is four columns wide, so six letters wrap inside it. They are not joined later,
  // although 20 columns would have room for them.
  crt.GoToXY(1, 3);
  crt.write("abcdef");
  crt.Window(1, 1, 10, 4);
  crt.GoToXY(1, 4);
  for (int i = 0; i < 6; ++i)
    crt.Writeln("line ", int32_t{i});
  const std::vector<std::string> before = Lines();
  crt.ToFirst();

  crt.Resize(20 * 8, 8 * 15);  // the test's cells are 8 x 15 pixels
  EXPECT_EQ(Lines(), before);
  EXPECT_EQ(crt.StartLine(), 0);                   // the user's place stays
  EXPECT_EQ(crt.ScreenTop(), crt.LastLine() - 7);  // the cursor waits on the last line
  EXPECT_EQ(Where(), (CrtPoint{1, 8}));
  // Output ends the scrolled-back state that the resize had kept.
  crt.write("X");
  EXPECT_EQ(crt.StartLine(), crt.ScreenTop());
  EXPECT_EQ(Line(crt.LastLine()), "X");
}

TEST_F(CrtConsoleTest, NoReLayoutWhileLocked) {
  crt.SetScreenSize(10, 4);
  crt.write("abcdefghijklmnopqrstuvw");
  const std::vector<std::string> before = Lines();
  const CrtPoint caret = crt.CaretPos();
  crt.LockScreen();
  crt.SetScreenSize(30, 4);
  crt.Resize(30 * 8, 4 * 15);
  CrtFont f;
  crt.SetFont(f);
  EXPECT_EQ(Lines(), before);
  EXPECT_EQ(crt.CaretPos(), caret);
  EXPECT_EQ(crt.ScreenSizeX(), 10);
  crt.UnlockScreen();
  // The same size is asked for again after unlocking; now the 23 letters fit in one row of 30.
  crt.Resize(30 * 8, 4 * 15);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"abcdefghijklmnopqrstuvw"}));
}

TEST_F(CrtConsoleTest, VolumeOutsideZeroToOneIsRefused) {
  crt.SetVolume(0.5L);
  crt.SetVolume(1.5L);
  crt.SetVolume(-0.1L);
  EXPECT_EQ(crt.Volume(), 0.5L);
  EXPECT_EQ(view.messages.size(), 2u);
  EXPECT_EQ(view.messages[0], "Volume must be in range: [0,0..1,0]");
}

TEST_F(CrtConsoleTest, ResizeTakesWholeCellsAndNeverLessThanOne) {
  // 407 / 8 is 50 and 314 / 15 is 20; the pixels left over make no further cell.
  crt.Resize(8 * 50 + 7, 15 * 20 + 14);
  EXPECT_EQ(crt.ScreenSizeX(), 50);
  EXPECT_EQ(crt.ScreenSizeY(), 20);
  EXPECT_EQ(crt.WindowRect(), (CrtRect{1, 1, 50, 20}));
  // 3 pixels hold no whole cell in either direction, so both sizes are held at 1.
  crt.Resize(3, 3);
  EXPECT_EQ(crt.ScreenSizeX(), 1);
  EXPECT_EQ(crt.ScreenSizeY(), 1);
  crt.write("abc");  // one cell: each character on a new line, scrolling
  EXPECT_EQ(crt.Text(), "a\r\nb\r\nc\r\n");
  crt.Resize(100000, 100000);
  EXPECT_EQ(crt.ScreenSizeX(), 256);
}

// A font whose cells grow with the point size, as real fonts do.
CrtFontMetrics ProportionalFont(const CrtFont& f) {
  // Whole-number division: size 10 gives a width of 6 and a height of 13 + 1 = 14, size 5 a width
  // of 3.
  return CrtFontMetrics{f.size * 6 / 10, f.size * 13 / 10, f.size / 10, f.size};
}

TEST_F(CrtConsoleTest, FontFittingKeepsTheGridWithinItsLimits) {
  crt.SetFontMeasurer(ProportionalFont);
  // Fits as it is: 640 / 6 = 106 columns, 375 / 14 = 26 rows.
  crt.Resize(640, 375);
  CrtFont f{"Consolas", 10, crt::kSilver};
  // SetFont may change the size and writes the fitted one back into f, so the checks on f.size see
  // its result.
  crt.SetFont(f);
  EXPECT_EQ(f.size, 10);
  EXPECT_EQ(crt.CharSize(), (CrtPoint{6, 14}));
  EXPECT_EQ(crt.ScreenSizeX(), 106);
  EXPECT_EQ(crt.ScreenSizeY(), 26);
  EXPECT_EQ(crt.Width(), 106 * 6);

  // Too many columns: enlarged until at most 256 (size 5 gives 3-pixel cells, 600 columns).
  crt.Resize(1800, 1000);
  f.size = 5;
  crt.SetFont(f);
  EXPECT_LE(1800 / crt.CharSize().X, 256);
  // Shows that growing stopped at the first size that fits. Size 13 has 7-pixel cells and 257
  // columns; size 14 has 8-pixel cells and 225.
  EXPECT_GT(1800 / ProportionalFont(CrtFont{"", f.size - 1}).averageWidth, 256);
  EXPECT_EQ(crt.Font().size, f.size);

  // Too few columns: shrunk until 24 columns and 3 rows fit.
  crt.Resize(200, 60);
  f.size = 20;  // 12-pixel cells: 16 columns
  crt.SetFont(f);
  // Size 14 is the largest that meets both limits: 200 / 8 gives 25 columns and 60 / 19 gives 3
  // rows. Size 15 has 9-pixel cells and only 22 columns.
  EXPECT_GE(200 / crt.CharSize().X, 24);
  EXPECT_GE(60 / crt.CharSize().Y, 3);
  EXPECT_LT(f.size, 20);

  // The "Fixedsys" cell is one pixel narrower than its average width.
  CrtFont fixedsys{"Fixedsys", 10, crt::kSilver};
  crt.Resize(640, 375);
  crt.SetFont(fixedsys);
  EXPECT_EQ(crt.CharSize().X, 5);
}

TEST_F(CrtConsoleTest, FontFittingEndsWithAMeasurerThatNeverChanges) {
  // Metrics of zero become a cell of one pixel, which also keeps the division by the cell size
  // valid. The size then grows up to its cap of 1000, where the search ends.
  crt.SetFontMeasurer([](const CrtFont&) { return CrtFontMetrics{0, 0, 0, 0}; });
  crt.Resize(1000, 1000);
  CrtFont f;
  crt.SetFont(f);  // one-pixel cells: far beyond 256, and growing the font does not help
  EXPECT_EQ(crt.CharSize(), (CrtPoint{1, 1}));
  EXPECT_EQ(f.size, 1000);
}

}  // namespace
}  // namespace vexil

namespace vexil {
namespace {

std::string FirstChars(const TCrtConsole& crt, int line) {
  std::string s;
  for (char16_t c : crt.ScreenBuffer().at(static_cast<size_t>(line)).Chars())
    s.push_back(static_cast<char>(c));
  return s;
}

TEST(CrtScrollback, TheLimitDropsTheOldestLinesAndKeepsTheScreen) {
  TCrtConsole crt;
  crt.SetScreenSize(40, 5);
  crt.SetScrollbackLimit(200);
  for (int i = 0; i < 2000; ++i)
    crt.Writeln("line ", i);
  // History stays within the limit and its batch; the newest lines and the cursor stay.
  const int history = crt.ScreenTop();
  EXPECT_GE(history, 200);
  EXPECT_LE(history, 200 + 200 / 16 + 64);
  EXPECT_EQ(crt.LinesDropped() + static_cast<uint64_t>(crt.LastLine()) + 1, 2001u);
  EXPECT_EQ(FirstChars(crt, crt.LastLine() - 1), "line 1999");
  EXPECT_EQ(FirstChars(crt, 0), "line " + std::to_string(crt.LinesDropped()));
  EXPECT_EQ(crt.WhereY(), 5);
  EXPECT_EQ(crt.StartLine(), crt.ScreenTop()) << "the view follows the output";
}

TEST(CrtScrollback, NoLimitKeepsEveryLineAndAViewScrolledBackStaysInTheBuffer) {
  TCrtConsole all;
  all.SetScreenSize(40, 5);
  for (int i = 0; i < 1000; ++i)
    all.Writeln("x");
  EXPECT_EQ(all.LastLine(), 1000);
  EXPECT_EQ(all.LinesDropped(), 0u);

  TCrtConsole crt;
  crt.SetScreenSize(40, 5);
  crt.SetScrollbackLimit(100);
  for (int i = 0; i < 150; ++i)
    crt.Writeln("a ", i);
  crt.ToFirst();
  for (int i = 0; i < 500; ++i)
    crt.Writeln("b ", i);
  EXPECT_GE(crt.StartLine(), 0);
  EXPECT_LE(crt.StartLine(), crt.ScrollLimit());
}

TEST(CrtScrollback, ColouredTextAndReflowSurviveTheCompactStore) {
  TCrtConsole crt;
  crt.SetScreenSize(10, 5);
  crt.TextColor(crt::kRed);
  crt.write("ABCDEFGHIJKLMNO");  // wraps after ten
  crt.TextColor(crt::kBlue);
  crt.write("xyz");
  crt.SetScreenSize(20, 5);
  ASSERT_EQ(FirstChars(crt, 0), "ABCDEFGHIJKLMNOxyz");
  const TScreenLine& line = crt.ScreenBuffer()[0];
  EXPECT_EQ(line[14].Color, crt.ScreenBuffer()[0][0].Color);
  EXPECT_NE(line[15].Color, line[14].Color);
  EXPECT_EQ(line.Runs().size(), 2u);
}

TEST(CrtScrollback, ALongSessionCostsFewBytesACell) {
  TCrtConsole crt;
  crt.SetScreenSize(80, 25);
  // Written in pieces, as the screen device hands output over.
  const std::string piece(8, 'x');
  for (int i = 0; i < 20000; ++i) {
    for (int p = 0; p < 9; ++p)
      crt.write(piece);
    crt.NewLine();
  }
  const double cells = 20000.0 * 72;
  EXPECT_LE(static_cast<double>(crt.BufferBytes()) / cells, 4.0) << crt.BufferBytes();
}

}  // namespace
}  // namespace vexil
