// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "tests/support/support.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// The options a help text names: "--name" and "-x" words, and DOS-style "[/x]" switches.
std::set<std::string> OptionsIn(const std::string& help) {
  std::set<std::string> options;
  static const std::regex dash(R"((?:^|[^A-Za-z0-9-])(--?[A-Za-z][A-Za-z0-9-]*))");
  static const std::regex slash(R"(\[(/[A-Za-z0-9?#]+)\])");
  for (const std::regex* re : {&dash, &slash})
    for (std::sregex_iterator it(help.begin(), help.end(), *re), end; it != end; ++it)
      options.insert((*it)[1].str());
  return options;
}

// The page's text without scdoc's emphasis marks, so that "*/p*#" reads "/p#".
std::string PageText(const std::string& page) {
  std::string text = ReadText(fs::path(VEXIL_MAN_DIR) / (page + ".scd"));
  std::erase_if(text, [](char c) { return c == '*' || c == '_'; });
  return text;
}

bool Mentions(const std::string& text, const std::string& option) {
  for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
    const size_t after = at + option.size();
    if (after == text.size() ||
        !(std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '-'))
      return true;
  }
  return false;
}

void ExpectPageHasEveryOption(const std::string& page, const std::string& help) {
  const std::string text = PageText(page);
  const std::set<std::string> options = OptionsIn(help);
  EXPECT_FALSE(options.empty()) << page << ": no option found in\n" << help;
  for (const std::string& option : options)
    EXPECT_TRUE(Mentions(text, option)) << option << " is missing from " << page << ".scd";
}

TEST(ManualPages, EveryOptionTheHelpPrintsIsInThePage) {
  // Nothing of the real parallel ports is touched: the servers only print their usage.
  const std::vector<std::string> sim = {"VEXIL_PORT=sim,linkbox=none:",
                                        "QT_QPA_PLATFORM=offscreen"};
  const RunResult vexil = RunProgram("vexil", {"--help"});
  ASSERT_EQ(vexil.status, 0);
  std::string help = vexil.out;
  // Each command's own usage: what --help prints, and the usage a wrong option brings.
  static const std::regex command(R"(\n  vexil ([a-z]+))");
  for (std::sregex_iterator it(vexil.out.begin(), vexil.out.end(), command), end; it != end; ++it) {
    const std::string name = (*it)[1].str();
    const RunResult own = RunProgram("vexil", {name, "--help"}, {}, "", sim);
    EXPECT_EQ(own.status, 0) << name;
    const RunResult wrong = RunProgram("vexil", {name, "--not-an-option"}, {}, "", sim);
    help += own.out + std::regex_replace(wrong.err, std::regex("--not-an-option"), "");
  }
  ExpectPageHasEveryOption("vexil.1", help);

  if (fs::exists(BinDir() / "vexil2"))
    ExpectPageHasEveryOption("vexil2.1", RunProgram("vexil2", {"--help"}, {}, "", sim).out);
  const std::vector<std::pair<std::string, std::string>> tools = {
      {"qxc60", "qxc60.1"},           {"qxcp60", "qxcp60.1"},       {"qxc80", "qxc80.1"},
      {"lbserv", "lbserv.1"},         {"lbservf", "lbserv.1"},      {"lbservqx", "lbservqx.1"},
      {"lbmini", "lbmini.1"},         {"lbrelease", "lbrelease.1"}, {"lbhold", "lbrelease.1"},
      {"lbreleaseqx", "lbrelease.1"}, {"lbholdqx", "lbrelease.1"}};
  for (const auto& [program, page] : tools) {
    SCOPED_TRACE(program);
    // --help lists the /? options and the long ones.
    const RunResult r = RunProgram(program, {"--help"}, {}, "", sim);
    EXPECT_EQ(r.status, 0);
    ExpectPageHasEveryOption(page, r.out + r.err);
  }
}

TEST(ManualPages, OptionCheckSeesAMissingOption) {
  // The check itself: an option the page lacks is reported, emphasis does not hide one.
  EXPECT_EQ(OptionsIn("usage: x [--port P] [-o PATH] [/p#][/?] token-form"),
            (std::set<std::string>{"--port", "-o", "/p#", "/?"}));
  EXPECT_TRUE(Mentions("*--port* _P_", "--port"));
  EXPECT_FALSE(Mentions("--port-list", "--port"));
}

}  // namespace
}  // namespace vexil::test
