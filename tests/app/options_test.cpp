/*
 * Runs argument lists and a made-up environment through the command line parser and checks the
 * values, or the exit status and texts, that come back. The cases go through parse(), which keeps
 * the process's real environment out of the results; mustParse() adds the demand that parsing
 * succeeds. The parser returns either the options or an exit request, so errors and help are
 * checked as plain data without ending the test process. The last tests call the size, integer and
 * boolean readers directly.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <map>

#include "app/flags.h"
#include "site/default_server.h"

namespace strelvane::app {
namespace {

using namespace std::chrono_literals;

std::variant<CommandLine, Exit> parse(std::vector<std::string> args,
                                      std::map<std::string, std::string> env = {}) {
  // The lambda owns a copy of the map, so the pointers it returns stay valid as long as the lambda
  // does. A missing name gives nullptr, as getenv does, which keeps unset apart from set but
  // empty.
  return ParseCommandLine(args, [env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

CommandLine mustParse(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  auto r = parse(args, env);
  // ADD_FAILURE records the parser's message and goes on; the std::get below then throws on the
  // Exit and ends the test.
  if (auto* exit = std::get_if<Exit>(&r)) ADD_FAILURE() << "exit " << exit->status << ": " << exit->err;
  return std::get<CommandLine>(r);
}

TEST(CommandLine, OptionSyntax) {
  // One or two dashes, "-name value" and "-name=value".
  CommandLine c = mustParse({"-name", "Ann", "--machine=box", "--threads", "-3", "-duration=1m30s", "--runs=1"});
  EXPECT_EQ(c.name, "Ann");
  EXPECT_EQ(c.machine, "box");
  // The word after an option that needs a value is taken even when it starts with a dash, so -3 is
  // a number here and not an option.
  EXPECT_EQ(c.threads, -3);
  EXPECT_TRUE(c.threadsGiven);
  EXPECT_EQ(c.duration, 90s);
  EXPECT_EQ(c.runs, 1);

  // Booleans alone or with =false (a boolean never takes the next argument:
  // see the errors).
  c = mustParse({"--play", "-ascii=false", "--no-color=true", "-casual"});
  EXPECT_TRUE(c.play);
  EXPECT_FALSE(c.ascii);
  EXPECT_TRUE(c.noColor);
  EXPECT_TRUE(c.casual);

  // Defaults.
  c = mustParse({});
  EXPECT_EQ(c.server, "ws://127.0.0.1:8470/agent");
  // threadsGiven tells an absent option from an explicit --threads=0, which the value alone could
  // not.
  EXPECT_FALSE(c.threadsGiven);
  EXPECT_EQ(c.speed, 1);
  EXPECT_EQ(c.size, "120x36");
  EXPECT_EQ(c.snapshot, 0s);

  c = mustParse({"--speed", "2.5", "--snapshot", "-5s", "--threads=0", "--mode", "live"});
  EXPECT_EQ(c.speed, 2.5);
  // A negative duration gets through parsing with its sign.
  EXPECT_EQ(c.snapshot, -5s);
  EXPECT_TRUE(c.threadsGiven);
  EXPECT_EQ(c.mode, "live");
}

TEST(CommandLine, ServerFromEnvironment) {
  EXPECT_EQ(mustParse({}, {{"ZENTRIK_SERVER", "ws://example.test/agent"}}).server, "ws://example.test/agent");
  // An empty variable counts as unset and leaves the built-in default.
  EXPECT_EQ(mustParse({}, {{"ZENTRIK_SERVER", ""}}).server, "ws://127.0.0.1:8470/agent");
  // The option wins when both are given.
  EXPECT_EQ(mustParse({"--server", "ws://x/agent"}, {{"ZENTRIK_SERVER", "ws://y/agent"}}).server,
            "ws://x/agent");
  EXPECT_EQ(site::DefaultServer("wss://play.example/agent"), "wss://play.example/agent");
}

TEST(CommandLine, ErrorsExitTwoWithOneLineAndUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  } cases[] = {
      {{"--bogus"}, "flag provided but not defined: -bogus"},
      {{"--threads", "many"}, "invalid value \"many\" for flag -threads: value out of range or not a number"},
      {{"--threads", "99999999999"}, "invalid value \"99999999999\" for flag -threads: value out of range or not a number"},
      {{"--duration", "10"}, "invalid value \"10\" for flag -duration: invalid duration \"10\""},
      {{"--play=maybe"}, "invalid boolean value \"maybe\" for -play"},
      {{"--name"}, "flag needs an argument: -name"},
      {{"---name", "x"}, "bad flag syntax: ---name"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--speed", "fast"}, "invalid value \"fast\" for flag -speed: not a number"},
      // Parsing stops at the first word that is not an option, which is
      // refused with what follows it.
      {{"extra", "--version"}, "unexpected argument \"extra\": strelvane takes options only"},
      {{"-casual", "true"}, "unexpected argument \"true\": strelvane takes options only"},
      {{"--play", "--", "--version"}, "unexpected argument \"--version\": strelvane takes options only"},
  };
  // Messages name the option with one dash however it was typed: --bogus is reported as -bogus. A
  // number too large for the thread count, 99999999999, shares its message with a word that is no
  // number, and a duration without a unit, 10, is refused.
  for (const Case& c : cases) {
    auto r = parse(c.args);
    // Must stop the test on failure, since std::get on the other alternative would throw.
    ASSERT_TRUE(std::holds_alternative<Exit>(r)) << c.firstLine;
    const Exit& e = std::get<Exit>(r);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.out, "");
    // Compares the text before the first newline; the usage that follows is looked for separately.
    EXPECT_EQ(e.err.substr(0, e.err.find('\n')), c.firstLine);
    EXPECT_NE(e.err.find("Usage of strelvane:"), std::string::npos);
  }
}

TEST(CommandLine, HelpListsEveryOption) {
  for (const char* flag : {"-h", "--help", "-help"}) {
    auto r = parse({flag});
    ASSERT_TRUE(std::holds_alternative<Exit>(r));
    const Exit& e = std::get<Exit>(r);
    // Help that was asked for is a success: status 0 with the text in out, where the errors above
    // use status 2 and err.
    EXPECT_EQ(e.status, 0);
    for (const char* name : {"server", "name", "machine", "threads", "duration", "runs", "ascii", "no-color",
                             "log", "play", "live-only", "mode", "casual", "record", "replay", "speed",
                             "snapshot", "lang", "size", "version"}) {
      // "  -name", an optional type word, then the indented help line.
      const size_t at = e.out.find(std::string("\n  -") + name);
      ASSERT_NE(at, std::string::npos) << name;
      // The match begins at the newline and "\n  -" is 4 characters, so for "server" (6 letters)
      // end is at + 10, the character after the name. Requiring a space or newline there rejects a
      // longer option that merely starts with this name.
      const size_t end = at + 4 + std::string_view(name).size();
      EXPECT_TRUE(e.out[end] == ' ' || e.out[end] == '\n') << name;
      // The search starts at at + 1 to step over the newline that at points to. The next newline
      // must open the help line: newline, four spaces and a tab, 6 characters.
      EXPECT_EQ(e.out.compare(e.out.find('\n', at + 1), 6, "\n    \t"), 0) << name;
    }
    EXPECT_NE(e.out.find("  -threads int\n    \tthreads for all-core events."), std::string::npos);
    EXPECT_NE(e.out.find("(overrides the saved one; \"-\" = none)"), std::string::npos);
    EXPECT_NE(e.out.find("screen size WxH (default \"120x36\")"), std::string::npos);
    EXPECT_NE(e.out.find("playback speed for --replay (default 1)"), std::string::npos);
    EXPECT_NE(e.out.find("(default \"ws://127.0.0.1:8470/agent\")"), std::string::npos);
    // Defaults of zero and false are left out of the help, while a default of 1 or a text is
    // shown.
    EXPECT_EQ(e.out.find("(default 0)"), std::string::npos);
    EXPECT_EQ(e.out.find("(default false)"), std::string::npos);
  }
}

TEST(CommandLine, SizeReadsLikeScanf) {
  struct Case {
    const char* text;
    int w, h;
  } cases[] = {{"120x36", 120, 36}, {"100", 100, 0}, {"abc", 0, 0}, {"80x", 80, 0}, {"x5", 0, 0}, {"-3x7", -3, 7}};
  for (const Case& c : cases) {
    // Starting at -1 shows that ParseSize writes both numbers even when it reads none: "abc" gives
    // 0 and 0. Reading stops at the first mismatch, so "80x" keeps 80 with height 0, and "x5"
    // loses its 5 because the width comes first. The sign in "-3x7" is kept, so a caller can
    // receive a negative width.
    int w = -1, h = -1;
    ParseSize(c.text, w, h);
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
  }
}

TEST(Numbers, IntegerAndBoolForms) {
  EXPECT_EQ(ParseInteger("0x1F"), 31);
  EXPECT_EQ(ParseInteger("-8"), -8);
  // The lowest value has a magnitude one above the highest, so a reader that builds the positive
  // number first and then negates it would overflow here. The same digits without the sign are out
  // of range and give nullopt.
  EXPECT_EQ(ParseInteger("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ParseInteger("9223372036854775808"), std::nullopt);
  EXPECT_EQ(ParseInteger(""), std::nullopt);
  // The whole text must be a number; the leading 1 is not accepted by itself.
  EXPECT_EQ(ParseInteger("1e3"), std::nullopt);
  // An empty optional does not equal false, so this passes only if "F" was recognised.
  EXPECT_EQ(ParseBool("F"), false);
  EXPECT_EQ(ParseBool("True"), true);
  EXPECT_EQ(ParseBool("yes"), std::nullopt);
}

}  // namespace
}  // namespace strelvane::app
