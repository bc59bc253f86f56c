// SPDX-License-Identifier: GPL-3.0-or-later
// The screen, printer stand-in, printer, trace, timer and clock devices through the simulated
// Slotbus: replies, what reaches the console and the drawing calls, the print jobs and the trace
// file.

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <sstream>

#include "disk_rig.h"
#include "server/console/console_devices.h"
#include "server/timing/clock_device.h"
#include "server_rig.h"

namespace vexil::test {
namespace {

constexpr uint8_t kInput = mode::kInput, kOutput = mode::kOutput;

// The command line's host with a graphics page that remembers every drawing call and graphics
// setting, one short line each.
class DrawingHost final : public HeadlessHost, public GraphicsRole {
 public:
  using HeadlessHost::HeadlessHost;
  std::vector<std::string> calls;
  bool page = true;  // false: the host serves no graphics page, as the command line's

  GraphicsRole* Graphics() override { return page ? this : nullptr; }

  void Clear() override { calls.push_back("clear"); }
  void Pixel(int x, int y, CrtColor c) override { Note("pixel", {x, y}, c); }
  void MoveTo(int x, int y) override { Note("move", {x, y}); }
  void LineTo(int x, int y) override { Note("line", {x, y}); }
  void Rect(int l, int t, int r, int b, int f) override { Note("rect", {l, t, r, b, f}); }
  void Ellipse(int l, int t, int r, int b, int f) override { Note("ellipse", {l, t, r, b, f}); }
  void Text(int x, int y, const std::string& s) override {
    Note("text", {x, y});
    calls.back() += " " + s;
  }
  void DrawPlot(const PlotPicture& picture) override {
    calls.push_back("plot");
    plots.push_back(picture);
  }
  int PageWidth() override { return 640; }
  int PageHeight() override { return 400; }
  std::vector<PlotPicture> plots;
  void SetColor(CrtColor c) override { Note("page", {}, c); }
  void SetFontColor(CrtColor c) override { Note("font", {}, c); }
  void SetPenColor(CrtColor c) override { Note("pen", {}, c); }
  void SetPenWidth(int w) override { Note("width", {w}); }
  void SetFontSize(int s) override { Note("size", {s}); }

 private:
  void Note(const std::string& what, std::vector<int> args, std::optional<CrtColor> c = {}) {
    std::string s = what;
    for (size_t i = 0; i < args.size(); ++i)
      s += (i ? "," : " ") + std::to_string(args[i]);
    if (c) {
      char hex[16];
      std::snprintf(hex, sizeof hex, " %06X", *c);
      s += hex;
    }
    calls.push_back(s);
  }
};

// Local time 2024-03-03 09:05:00 at virtual time 0; the wall clock runs with the bus's clock.
std::chrono::system_clock::time_point FixedStart() {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so 124 and 2 are March 2024; a tm_isdst of -1
  // leaves it to mktime whether summer time applies.
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 3;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

// A whole server on a simulated bus: tests queue requests and waits first, then Run plays them to
// the end and gives back one line per exchange. The order of the fields matters, as they are built
// top to bottom and destroyed in reverse: link holds on to sim, host writes to console and status,
// and server, which uses link, host and options, goes first.
struct ConsoleRig {
  explicit ConsoleRig(HeadlessHostOptions hostOptions = {})
      : sim(ServerSimConfig()), link(sim), host(console, status, hostOptions) {
    sim.Open();
    link.SetBase(0x378);
  }

  std::vector<std::string> Run() {
    ServerSetup setup;
    setup.dir = dir.path();
    setup.loop.raisePriority = false;
    server = std::make_unique<PeripheralServer>(link, host, options, setup);
    Clock& bus = sim.GetClock();
    const auto start = FixedStart();
    // Both clocks are read off the bus's own time, so a queued wait of 3000 ms appears as three
    // seconds to the devices, whatever real time has passed.
    auto clock = std::make_shared<DeviceClock>(
        [&bus, start] {
          return start + std::chrono::duration_cast<std::chrono::system_clock::duration>(bus.Now());
        },
        [&bus] { return std::chrono::steady_clock::time_point(bus.Now()); });
    AddConsoleDevices(server->Devices(), server->Context(), clock);
    server->Start();
    server->WaitFor();
    std::vector<std::string> lines;
    for (const SimOutcome& o : sim.Outcomes())
      lines.push_back(FormatOutcome(o));
    EXPECT_EQ(sim.ViolationText(), "");
    return lines;
  }

  void Queue(SimExchange e) { sim.Queue(std::move(e)); }
  void Write(uint8_t dc, const std::string& text, uint16_t bl = 256) {
    Queue(Cmd(dc, 4, 1, 0, bl, Text(text)));
  }
  void Wait(int ms) { sim.QueueWait(std::chrono::milliseconds(ms)); }

  TempDir dir;
  ProgramOptions options;
  SimBus sim;
  BusLink link;
  std::ostringstream console, status;
  DrawingHost host;
  std::unique_ptr<PeripheralServer> server;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST(ScreenDevice, AnswersTheConsoleSizeInCharactersAndInPixelsLessOne) {
  // The pixel sizes go out one byte per request, high byte first and less one: 641 - 1 = 640 = 2 *
  // 256 + 128 for functions 14 and 15, and 400 - 1 = 399 = 1 * 256 + 143 for 16 and 17.
  ConsoleRig rig({.pixelWidth = 641, .pixelHeight = 400});
  const std::vector<std::pair<uint8_t, int>> cases = {{12, 80},  {13, 25}, {14, 2},
                                                      {15, 128}, {16, 1},  {17, 143}};
  for (const auto& [cc, value] : cases)
    rig.Queue(Cmd(45, cc));
  std::vector<std::string> expected;
  for (const auto& [cc, value] : cases)
    expected.push_back(Reply(value));
  EXPECT_EQ(rig.Run(), expected);
}

TEST(ScreenDevice, OpenAndCloseAnswerModeDoubleOpenAndClosedUnit) {
  struct Case {
    Model model;
    std::vector<SimExchange> script;
    std::vector<std::string> replies;
  };
  // The two data bytes of an open's reply are the record length, low byte first: {80, 0} is 80 and
  // {0, 1} is 256. The first row walks through a refused mode (2), a good open, a second open (5),
  // the close, and two requests to the closed unit (4).
  const std::vector<Case> cases = {
      {Model::QX60,
       {OpenMsg(45, 1, kInput, ""), OpenMsg(45, 1, kOutput, ""), OpenMsg(45, 1, kOutput, ""),
        Cmd(45, 1), Cmd(45, 2), Cmd(45, 4, 1, 0, 80, Text("X"))},
       {Reply(2, {0, 0}), Reply(0, {80, 0}), Reply(5, {0, 0}), Reply(0), Reply(4), Reply(4)}},
      // The QX-80 opens again over an open screen; graphics records are 256 long.
      {Model::QX80,
       {OpenMsg(45, 1, kOutput, "g = y"), OpenMsg(45, 1, kOutput, "", 40)},
       {Reply(0, {0, 1}), Reply(0, {40, 0})}},
  };
  for (const Case& c : cases) {
    ConsoleRig rig;
    rig.options.model = c.model;
    for (const SimExchange& e : c.script)
      rig.Queue(e);
    EXPECT_EQ(rig.Run(), c.replies);
  }
}

TEST(ScreenDevice, PagingStopsAfterEveryScreenFullOfCharacters) {
  // With R=N the characters simply add up: 20 writes of 96 make 1920 and one prompt, 19 of 101
  // make 1919 and none, 40 of 96 make 3840 and two. With new lines, 24 writes of 70 count 23 * 80
  // + 70 = 1910; the new line of the 25th fills the last row to 1920 and brings the prompt.
  struct Case {
    std::string options;
    std::string text;
    int writes;
    size_t prompts;
  };
  const auto a = [](size_t n) { return std::string(n, 'A'); };
  // 80 x 25: a page is 80 x 24 = 1920 characters.
  const std::vector<Case> cases = {
      {"P=Y,R=N", a(96), 20, 1},
      {"P=Y,R=N", a(101), 19, 0},
      {"R=N", a(100), 40, 0},
      {"P=Y,R=N", a(96), 40, 2},
      {"P=Y,R=N", a(1), 1920, 1},  // a page that ends on the first byte of a write
      {"P=Y", a(70), 24, 0},
      {"P=Y", a(70), 25, 1},  // new lines count the rest of the row
      // Escape sequences count but do not move the cursor, so a new line can step past the end
      // of the page: it still ends there.
      {"P=Y", "\x1b[1mAAAA", 30, 1},
  };
  for (const Case& c : cases) {
    ConsoleRig rig;
    rig.Queue(OpenMsg(45, 1, kOutput, c.options));
    for (int i = 0; i < c.writes; ++i)
      rig.Write(45, c.text);
    const auto out = rig.Run();
    const std::string screen = rig.console.str();
    // The escape row counts eight characters but moves four columns, so each new line adds 76 and
    // a full row comes to 84. After 23 writes the count is 22 * 84 + 8 = 1856; the next new line
    // takes it to 1932, past 1920 without touching it.
    EXPECT_EQ(Count(screen, "Press any key..."), c.prompts) << c.options << " " << c.text.size();
    if (c.prompts > 0 && c.options == "P=Y,R=N") {
      // Exactly one page stands before the first prompt, neither a character early nor late.
      const std::string before = screen.substr(0, screen.find("Press any key..."));
      EXPECT_EQ(Count(before, "A"), 1920u) << c.text.size();
    }
    EXPECT_EQ(out.size(), static_cast<size_t>(c.writes + 1));
  }
}

TEST(ScreenDevice, WritesStartOnANewLineUnlessToldNotTo) {
  // The new line is put out before the second write and not after the first, so the text ends
  // without one.
  const std::vector<std::pair<std::string, std::string>> cases = {{"", "AB\nCD"}, {"R=N", "ABCD"}};
  for (const auto& [options, shown] : cases) {
    ConsoleRig rig;
    rig.Queue(OpenMsg(45, 1, kOutput, options));
    rig.Write(45, "AB");
    rig.Write(45, "CD");
    rig.Run();
    EXPECT_EQ(rig.console.str(), shown) << options;
  }
}

// An escape sequence that the handheld's record ends in the middle of is completed by the next
// write; a sequence with an empty number is left out and told in the status bar; every write is
// answered and the screen stays open.
TEST(ScreenDevice, EveryWriteIsAnsweredWhateverItsEscapeSequences) {
  ConsoleRig rig;
  rig.Queue(OpenMsg(45, 1, kOutput, "R=N"));
  rig.Write(45, "AB\x1b[5;");
  rig.Write(45, "10HCD");
  rig.Write(45, "\x1b[3;Hx");
  rig.Write(45, "\x1b[99999999999999;2H");
  rig.Write(45, "E");
  const std::vector<std::string> outcomes = rig.Run();
  ASSERT_EQ(outcomes.size(), 6u);
  EXPECT_EQ(outcomes[0].rfind("status=0 len=2", 0), 0u) << outcomes[0];
  for (size_t i = 1; i < outcomes.size(); ++i)
    EXPECT_EQ(outcomes[i], Reply(0)) << i;
  EXPECT_EQ(rig.host.WhereX(), 3);
  EXPECT_NE(rig.status.str().find("'' is not a valid integer value"), std::string::npos)
      << rig.status.str();
}

TEST(ScreenDevice, GraphicsLinesDrawAndAnswerZeroOrThirteen) {
  struct Case {
    std::string line;
    int status;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"PENCOLOR(12):MOVETO(0,0):LINETO(100,50)", 0, {"pen 0000FF", "move 0,0", "line 100,50"}},
      {"MOVETO(0,0", 13, {}},
      {"PENCOLOR(12):MOVETO(0,0", 13, {"pen 0000FF"}},  // what came before the error is done
      {"  color ( 1 , 2 , 3 ) : fontcolor(9)", 0, {"page 030201", "font FF0000"}},
      {"COLOR(256,-1,2.5):PENCOLOR(16)", 0, {"page 02FF00", "pen 000000"}},
      {"PIXEL(1.5,2.5,12):PIXEL(0,0,1,2,3)", 0, {"pixel 2,2 0000FF", "pixel 0,0 030201"}},
      {"FONTSIZE(200):FONTSIZE(1):PENWIDTH(3)", 0, {"size 100", "size 5", "width 3"}},
      {"TEXT(5,6,'it''s')", 0, {"text 5,6 it's"}},
      {"TEXT(5,6,'open", 13, {}},
      {"RECT(1,2,3,4,1) : ELLIPSE(0,0,9,9,0)", 0, {"rect 1,2,3,4,1", "ellipse 0,0,9,9,0"}},
      {"PLOT('x^2',-2,2):PLOT('@ret(1)*2')", 0, {"plot X^2 -2 2", "plot X*2"}},
      {"PLOT('X',2,1)", 13, {}},
      {"PLOT('X',1)", 13, {}},
      {"CLEAR x", 13, {"clear"}},
      {"LINETO(1,2)junk", 13, {"line 1,2"}},
      {"MOVETO(1e,2)", 13, {}},
      {"COLOR(1,2)", 13, {}},
      {"\x01", 0, {}},
      {"CLEAR:\x01 anything", 0, {"clear"}},
  };
  for (const Case& c : cases) {
    ConsoleRig rig;
    rig.Queue(OpenMsg(45, 1, kOutput, "G=Y,C=N"));
    rig.Write(45, c.line);
    const auto out = rig.Run();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], Reply(c.status)) << c.line;
    std::vector<std::string> calls = rig.host.calls;
    // The open's own page set-up comes first.
    const std::vector<std::string> setup = {"page 000000", "font C0C0C0", "pen C0C0C0", "clear"};
    ASSERT_GE(calls.size(), setup.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4), setup);
    calls.erase(calls.begin(), calls.begin() + 4);
    // "plot TERM [A B]": the picture composed from that term and range for the host's page (a
    // curve without a range joins the diagram before it).
    std::vector<std::string> expected;
    std::vector<PlotPicture> plots;
    calc::PlotState state;
    for (const std::string& call : c.calls) {
      if (!call.starts_with("plot ")) {
        expected.push_back(call);
        continue;
      }
      std::istringstream in(call.substr(5));
      std::string term;
      long double a = 0, b = 1;
      in >> term;
      const bool first = static_cast<bool>(in >> a >> b);
      expected.push_back("plot");
      plots.push_back(ComposePlot(term, first, first ? a : 0, first ? b : 1, 640, 400, state));
      EXPECT_FALSE(plots.back().syntaxError) << call;
      EXPECT_FALSE(plots.back().curve.empty()) << call;
    }
    EXPECT_EQ(calls, expected) << c.line;
    EXPECT_TRUE(rig.host.plots == plots) << c.line;
    EXPECT_TRUE(rig.host.GraficMode());
  }
}

TEST(ScreenDevice, WithoutAGraphicsPageGraphicsLinesAreReadForTheirStatusAlone) {
  ConsoleRig rig;
  rig.host.page = false;
  rig.Queue(OpenMsg(45, 1, kOutput, "G=Y,C=N"));
  rig.Write(45, "PENCOLOR(12):MOVETO(0,0):LINETO(100,50)");
  rig.Write(45, "PLOT('X',2,1)");
  rig.Write(45, "HELLO");
  const auto out = rig.Run();
  EXPECT_EQ(out, (std::vector<std::string>{Reply(0, {0, 1}), Reply(0), Reply(13), Reply(0)}));
  EXPECT_EQ(rig.host.calls, std::vector<std::string>{});
  EXPECT_EQ(rig.console.str(), "HELLO");
  EXPECT_FALSE(rig.host.GraficMode());
}

TEST(ScreenDevice, PlainWordsLeaveGraphicsAndAByteOneEntersIt) {
  ConsoleRig rig;
  rig.Queue(OpenMsg(45, 1, kOutput, "G=Y"));
  rig.Write(45, "CLEAR:HELLO WORLD");  // not a command all through: text
  // The literal is split because A, B and C are hexadecimal digits and would be read as part of
  // the escape. Byte 1 turns graphics back on, and the ABC after it does not reach the console.
  rig.Write(45,
            "\x01"
            "ABC");
  rig.Write(45, "MOVETO(3,4)");
  const auto out = rig.Run();
  EXPECT_EQ(out, (std::vector<std::string>{Reply(0, {0, 1}), Reply(0), Reply(0), Reply(0)}));
  EXPECT_EQ(rig.console.str(), "CLEAR:HELLO WORLD");
  EXPECT_EQ(rig.host.calls.back(), "move 3,4");
  EXPECT_TRUE(rig.host.GraficMode());
}

TEST(ScreenDevice, ShowsTheHandheldsCharactersInThePcsSet) {
  ConsoleRig rig;
  rig.Queue(OpenMsg(45, 1, kOutput, "R=N"));
  rig.Queue(Cmd(45, 4, 1, 0, 80, {0xE1, 0xE2, 0xEF, 0xF5, 0x80, 0xA0, 0xA1, 'x'}));
  rig.Run();
  // As UTF-8 on the terminal: ä ß ö ü, two blanks, the unchanged ¡.
  EXPECT_EQ(rig.console.str(), "\xC3\xA4\xC3\x9F\xC3\xB6\xC3\xBC  \xC2\xA1x");
}

TEST(ScreenDevice, ClearsMeasuresTimeAndAnswersThirteenForTheRest) {
  ConsoleRig rig;
  rig.Queue(Cmd(45, 6));
  rig.Queue(Cmd(45, 7));
  // Function 10 sets the start time and 11 shows what has passed since; the pair 50 and 51 does
  // the same in microseconds.
  rig.Queue(Cmd(45, 10));
  rig.Wait(3000);
  rig.Queue(Cmd(46, 4));  // the timer measures from the screen's start time
  rig.Queue(Cmd(45, 11));
  rig.Queue(Cmd(45, 50));
  rig.Wait(50);
  rig.Queue(Cmd(45, 51));
  rig.Queue(Cmd(45, 21));
  rig.Queue(Cmd(45, 3));
  rig.Queue(Cmd(45, 255));
  const auto out = rig.Run();
  EXPECT_EQ(out, (std::vector<std::string>{Reply(0), Reply(0), Reply(0), Reply(0), Reply(0),
                                           Reply(0), Reply(0), Reply(0), Reply(13), "silent"}));
  std::smatch m;
  const std::string screen = rig.console.str();
  ASSERT_TRUE(std::regex_search(
      screen, m,
      std::regex("^measured time: 00:00:03\nmeasured time: 00:00:03\nmeasured time: "
                 "([0-9.]+)\xC2\xB5s\n$")))
      << screen;
  const double us = std::stod(m[1]);
  EXPECT_GE(us, 50000);  // the wait, and the bus time of the exchanges around it
  // The bus runs on simulated time, so these limits do not depend on how fast the machine is.
  EXPECT_LT(us, 70000);
  EXPECT_NE(rig.status.str().find("no command shell"), std::string::npos);
}

TEST(PrinterStandIn, ServesTheScreenOnlyWhileSupportIsOn) {
  for (bool on : {true, false}) {
    ConsoleRig rig;
    rig.options.pr510 = on;
    rig.Queue(OpenMsg(12, 1, kOutput, ""));
    rig.Write(12, "LINE");
    rig.Queue(Cmd(12, 2));
    rig.Queue(Cmd(12, 7));
    rig.Queue(Cmd(12, 1));
    rig.Queue(Cmd(12, 1));
    const std::vector<std::string> served = {Reply(0, {80, 0}), Reply(0), Reply(13),
                                             Reply(0),          Reply(0), Reply(4)};
    // Switched off, the device leaves all six requests unanswered instead of refusing them.
    EXPECT_EQ(rig.Run(), on ? served : std::vector<std::string>(6, "silent"));
    EXPECT_EQ(rig.console.str(), on ? "LINE" : "");
  }
}

TEST(PrinterDevice, CollectsLinesIntoOneJobByItsLineRule) {
  struct Case {
    std::string options;
    std::vector<std::pair<std::string, uint16_t>> writes;  // text, buffer length
    std::string printed;
  };
  // Whether a write ends its line depends on its buffer length: XY fills a buffer of 2 and leaves
  // the line open, so Z joins it, while A in a buffer of 150 ends its line. With r=c the lines end
  // in a carriage return and so stay in one printed line.
  const std::vector<Case> cases = {
      {"R=N", {{"A", 150}, {"B", 150}, {"C", 150}}, "print: ABC\n"},
      {"", {{"XY", 2}, {"Z", 150}}, "print: XYZ\n"},  // a full buffer goes on on the same line
      {"", {{"A", 150}, {"B", 150}}, "print: A\nprint: B\n"},
      {"r=c", {{"A", 150}, {"B", 150}}, "print: A\rB\r\n"},
      {"", {{"XY", 2}}, "print: XY\n"},  // a line still open at the close is printed too
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    ConsoleRig rig;
    rig.Queue(OpenMsg(14, 1, kOutput, c.options));
    for (const auto& [text, bl] : c.writes)
      rig.Write(14, text, bl);
    rig.Queue(Cmd(14, 1));
    const auto out = rig.Run();
    EXPECT_EQ(out.front(), Reply(0, {150, 0}));
    EXPECT_EQ(out.back(), Reply(0));
    EXPECT_EQ(rig.console.str(), c.printed) << c.options;
    // One job however many lines it has, and none at all if nothing was written.
    EXPECT_EQ(Count(rig.status.str(), "status: Printing complete"), c.printed.empty() ? 0u : 1u);
  }
}

TEST(PrinterDevice, CountsLinesRefusesWrongUseAndPrintsAPendingJobAtCloseAll) {
  ConsoleRig rig;
  // Refused with 4 because nothing is open yet; the text must not turn up in a later job.
  rig.Write(14, "lost");
  rig.Queue(Cmd(14, 1));
  rig.Queue(OpenMsg(14, 1, kInput, ""));
  rig.Queue(OpenMsg(14, 1, kOutput, "", 80));
  rig.Queue(OpenMsg(14, 1, kOutput, ""));
  rig.Write(14, "ONE", 80);
  rig.Write(14, "TWO", 80);
  // Device 14 gets no close of its own here: this request closes all devices, and the two lines
  // waiting are printed by that.
  rig.Queue(Cmd(253, 0));
  rig.Queue(Cmd(14, 7));
  const auto out = rig.Run();
  EXPECT_EQ(out,
            (std::vector<std::string>{Reply(4), Reply(4), Reply(2, {0, 0}), Reply(0, {80, 0}),
                                      Reply(5, {0, 0}), Reply(0), Reply(0), Reply(0), Reply(13)}));
  EXPECT_EQ(rig.console.str(), "print: ONE\nprint: TWO\n");
  EXPECT_EQ(rig.status.str(), "status: Printed line: 1\nstatus: Printed line: 2\n");
}

TEST(PrinterDevice, AFailingPrintCommandIsReportedAndNotCalledComplete) {
  ConsoleRig rig({.printer = PrintDestination{{"false"}, {}, {}}});
  rig.Queue(OpenMsg(14, 1, kOutput, ""));
  rig.Write(14, "X");
  rig.Queue(Cmd(14, 1));
  rig.Run();
  rig.host.FinishPrinting(std::chrono::seconds(30));  // the job is printed on its own thread
  EXPECT_NE(rig.status.str().find("status: Printing failed: false exited with status 1"),
            std::string::npos);
  EXPECT_EQ(rig.status.str().find("Printing complete"), std::string::npos);
}

TEST(TraceDevice, ShowsEachLineAndKeepsItInTraceDmp) {
  ConsoleRig rig;
  rig.Queue(OpenMsg(44, 1, kOutput, ""));
  // 0xE1 is the handheld's ä: the file gets the single byte E4, the terminal its UTF-8 form C3 A4.
  rig.Queue(Cmd(44, 4, 1, 0, 150, {'A', 0xE1}));
  rig.Queue(OpenMsg(44, 1, kOutput, ""));  // already open: the file stays as it is
  rig.Queue(Cmd(44, 4, 1, 0, 150, Text("B")));
  // Function 2 ends the trace just as a close does: it answers 0, and the close after it finds
  // nothing open and answers 4.
  rig.Queue(Cmd(44, 2));
  rig.Queue(Cmd(44, 1));
  rig.Queue(Cmd(44, 4, 1, 0, 150, Text("C")));
  rig.Queue(OpenMsg(44, 1, kInput, ""));
  const auto out = rig.Run();
  EXPECT_EQ(out, (std::vector<std::string>{Reply(0, {150, 0}), Reply(0), Reply(5, {0, 0}), Reply(0),
                                           Reply(0), Reply(4), Reply(4), Reply(2, {0, 0})}));
  EXPECT_EQ(ReadText(rig.dir / "Trace.dmp"), "A\xE4\r\nB\r\n");
  EXPECT_EQ(rig.console.str(), "A\xC3\xA4\nB\n");
}

TEST(TraceDevice, IsRewrittenAtEachOpenAndClosedByCloseAll) {
  ConsoleRig rig;
  WriteBytes(rig.dir / "Trace.dmp", Text("old\r\n"));
  rig.Queue(OpenMsg(44, 1, kOutput, ""));
  rig.Queue(Cmd(44, 4, 1, 0, 150, Text("new")));
  rig.Queue(Cmd(0, 255));
  // After the close-all the trace is no longer open, so this is refused with 4 and does not reach
  // the file.
  rig.Queue(Cmd(44, 4, 1, 0, 150, Text("late")));
  const auto out = rig.Run();
  EXPECT_EQ(out.back(), Reply(4));
  EXPECT_EQ(ReadText(rig.dir / "Trace.dmp"), "new\r\n");
}

TEST(TimerDevice, MeasuresFromItsOpenAndOnlyItsCloseNeedsIt) {
  ConsoleRig rig;
  rig.Queue(Cmd(46, 1));
  rig.Queue(OpenMsg(46, 1, kInput, "", 10));
  rig.Wait(2000);
  rig.Queue(Cmd(46, 2));
  rig.Queue(Cmd(46, 255));
  rig.Queue(Cmd(46, 3));
  const auto out = rig.Run();
  EXPECT_EQ(out,
            (std::vector<std::string>{Reply(4), Reply(0, {80, 0}), Reply(0), "silent", Reply(13)}));
  EXPECT_EQ(rig.console.str(), "measured time: 00:00:02\n");
}

TEST(ClockDevice, ReadsTheDateAndTimeOrTheProgramsName) {
  ConsoleRig rig;
  rig.Queue(Cmd(230, 3, 1, 0, 255));
  rig.Queue(OpenMsg(230, 1, kOutput, ""));
  rig.Queue(Cmd(230, 3, 1, 0, 255));
  rig.Queue(OpenMsg(230, 1, kInput, ""));
  rig.Queue(Cmd(230, 3, 1, 0, 255));
  // A buffer of 10 cuts the text off at the date: 2024,03,03 is ten characters.
  rig.Queue(Cmd(230, 3, 1, 0, 10));
  rig.Queue(Cmd(230, 3, 255, 0, 255));
  rig.Queue(Cmd(230, 1));
  rig.Queue(Cmd(230, 1));
  rig.Queue(OpenMsg(230, 1, kInput, "", 20));
  // Gets no reply but does close the device, as the 4 for the next read shows.
  rig.Queue(Cmd(230, 255));
  rig.Queue(Cmd(230, 3, 1, 0, 255));
  const auto out = rig.Run();
  const std::string id = ProgramIdentification();
  // rfind with position 0 can match at the start only, so this checks the beginning of the string.
  EXPECT_EQ(id.rfind("Vexil2 v", 0), 0u);
  EXPECT_NE(id.find(", "), std::string::npos);
  EXPECT_EQ(out,
            (std::vector<std::string>{Reply(4), Reply(2, {0, 0}), Reply(4), Reply(0, {255, 0}),
                                      Reply(0, Text("2024,03,03,09,05,00")),
                                      Reply(0, Text("2024,03,03")), Reply(0, Text(id)), Reply(0),
                                      Reply(4), Reply(0, {20, 0}), "silent", Reply(4)}));
}

}  // namespace
}  // namespace vexil::test
