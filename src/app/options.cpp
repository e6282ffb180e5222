/*
 * Turns the command line into settings or into an Exit that carries the texts and status to end
 * with; nothing is printed here. Defaults go into the CommandLine first and the flags, bound to
 * its fields by pointer, overwrite them, so --server wins over the environment, which wins over
 * the built-in address. ParseSize separately reads a width and height from text such as the value
 * of --size.
 */
#include "app/options.h"

#include <climits>
#include <string_view>

#include "app/flags.h"
#include "site/default_server.h"

namespace strelvane::app {

std::variant<CommandLine, Exit> ParseCommandLine(std::span<const std::string> args, const GetEnv& getenv) {
  CommandLine c;
  const char* env_server = getenv("ZENTRIK_SERVER");
  // A variable that is set but empty counts as unset.
  c.server = env_server != nullptr && *env_server != '\0' ? env_server
                                                          : site::DefaultServer(STRELVANE_DEFAULT_SERVER);

  FlagSet fs("strelvane");
  fs.String(&c.server, "server", "match server URL (or set ZENTRIK_SERVER)");
  fs.String(&c.name, "name", "display name for this run (overrides the saved one)");
  fs.String(&c.machine, "machine", "machine name for this run (overrides the saved one; \"-\" = none)");
  fs.Int(&c.threads, "threads", "threads for all-core events. 0 = all logical CPUs, negative = all minus N");
  fs.Duration(&c.duration, "duration",
              "for testing: length of one run (0 = the server default 10s that everyone uses)");
  fs.Int(&c.runs, "runs", "for testing: runs per event (0 = the server default 2)");
  fs.Bool(&c.ascii, "ascii", "ASCII only, no box drawing (for terminals that misalign symbols)");
  fs.Bool(&c.noColor, "no-color", "no bold/dim/reverse escapes");
  fs.String(&c.log, "log", "append a one-line match log to this file (separate from history)");
  fs.Bool(&c.play, "play", "skip the menu: play one match and exit");
  fs.Bool(&c.liveOnly, "live-only",
          "standby: stay available and automatically play again after each result (Ctrl-C stops). "
          "Uses --mode ranked or live");
  fs.String(&c.mode, "mode",
            "match mode: ranked (ranked, real opponents only), casual (unranked, ghosts allowed) or live "
            "(unranked, real opponents only)");
  fs.Bool(&c.casual, "casual", "same as --mode casual");
  fs.String(&c.record, "record", "record the match to this file (play it back with --replay)");
  fs.String(&c.replay, "replay", "play back a recording (no network, no benchmark)");
  fs.Float(&c.speed, "speed", "playback speed for --replay");
  fs.Duration(&c.snapshot, "snapshot",
              "with --replay: print the screen at this point as text and exit (e.g. 30s; past the end adds "
              "the result)");
  fs.String(&c.lang, "lang", "display language: en or ja (overrides settings)");
  fs.String(&c.size, "size", "with --snapshot: screen size WxH");
  fs.Bool(&c.version, "version", "print the version and exit");

  FlagSet::Outcome outcome = fs.Parse(args);
  // Help that was asked for is a success: status 0 with the usage on standard output. The mistakes
  // below end with status 2 and put the usage on standard error, after the message.
  if (std::holds_alternative<FlagSet::Help>(outcome)) return Exit{0, fs.Usage(), ""};
  if (const Error* e = std::get_if<Error>(&outcome)) return Exit{2, "", e->text() + "\n" + fs.Usage()};
  // Everything is an option: a word left over (a mistyped value, or options
  // after it, which parsing stops at) would otherwise be dropped unseen.
  if (!fs.Args().empty()) {
    return Exit{2, "", "unexpected argument " + Quote(fs.Args()[0]) + ": strelvane takes options only\n" + fs.Usage()};
  }
  // Kept apart from the value because 0 is also the default: "--threads 0" and no flag at all
  // leave the same number in c.threads.
  c.threadsGiven = fs.Given("threads");
  return c;
}

namespace {

// Reads an optionally signed decimal integer after optional blanks, as "%d" does.
bool scanInt(std::string_view& text, int& out) {
  while (!text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\n')) text.remove_prefix(1);
  size_t n = 0;
  if (n < text.size() && (text[n] == '+' || text[n] == '-')) ++n;
  // Remembers where the digits begin, so that a lone sign is refused. On success the number is cut
  // from the front: "120x36" sets out to 120 and leaves "x36".
  const size_t digits_start = n;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  if (n == digits_start) return false;
  auto v = ParseInteger(text.substr(0, n));
  // Checked before the narrowing cast; a number outside int leaves out unchanged.
  if (!v || *v < INT_MIN || *v > INT_MAX) return false;
  out = static_cast<int>(*v);
  text.remove_prefix(n);
  return true;
}

}  // namespace

// Reads left to right and stops at the first part that does not fit: "120x36" gives 120 and 36,
// "120" gives 120 and 0, "x36" gives 0 and 0. The separator must be a lowercase x, and text after
// the height is ignored.
void ParseSize(const std::string& text, int& width, int& height) {
  width = 0;
  height = 0;
  std::string_view rest = text;
  if (!scanInt(rest, width) || rest.empty() || rest[0] != 'x') return;
  rest.remove_prefix(1);
  scanInt(rest, height);
}

}  // namespace strelvane::app
