#include "server/options.h"

#include <charconv>
#include <system_error>

#include "proto/run_bounds.h"
#include "server/redis_client.h"
#include "sys/own_program.h"

namespace strelvane::server {
namespace {

enum class OptionKind { kText, kDuration, kInt, kList, kBool };

struct OptionDef {
  std::string_view name;
  OptionKind kind;
  std::string_view help;
  std::string_view defaultText;
};

constexpr OptionDef kOptionDefs[] = {
    {"listen", OptionKind::kText, "address:port to listen on (port 0: any free port)", "127.0.0.1:8470"},
    {"db", OptionKind::kText, "SQLite database file, or a PostgreSQL database as postgres://user:password@host/name",
     "$XDG_DATA_HOME/zentrik/zentrik.db"},
    {"cluster", OptionKind::kText,
     "redis://host:port: share the search pool, matches, online count and live list with other processes",
     "none: this process alone"},
    {"db-pool", OptionKind::kInt, "PostgreSQL connections at most (SQLite: one writer and one reader)", "4"},
    {"duration", OptionKind::kDuration, "length of one run", "10s"},
    {"runs", OptionKind::kInt, "runs per event", "2"},
    {"lead-in", OptionKind::kDuration, "countdown between the pairing and the first event", "5s"},
    {"hosts-after", OptionKind::kDuration, "casual searchers also meet standby hosts after this wait", "10s"},
    {"ghost-after", OptionKind::kDuration, "casual searchers may meet a ghost after this wait", "25s"},
    {"ranked-open-after", OptionKind::kDuration,
     "ranked searchers also meet live searchers and any host (unranked) after this wait", "2m"},
    {"search-timeout", OptionKind::kDuration, "a search that finds no one ends after this wait", "10m"},
    {"verify-sample", OptionKind::kInt, "chunks re-computed per run (0: none)", "40"},
    {"max-connections", OptionKind::kInt, "open connections at once (0: the open-file limit less a reserve of 64)",
     "0"},
    {"max-pending-per-address", OptionKind::kInt,
     "connections without a hello from one address; one more evicts the oldest (0: no limit, behind a proxy)", "32"},
    {"request-timeout", OptionKind::kDuration, "a connection that has not sent its HTTP request after this time is closed",
     "5s"},
    {"hello-timeout", OptionKind::kDuration, "a WebSocket without a valid hello after this time is closed", "10s"},
    {"spectators-per-match", OptionKind::kInt, "live-feed spectators of one match; one more gets 503", "1000"},
    {"spectators", OptionKind::kInt, "live-feed spectators of all matches and the front page together", "10000"},
    {"events", OptionKind::kList, "for tests: comma-separated events to play, in catalogue order", "all"},
    {"ghosts", OptionKind::kText, "folder of ghost files imported when the database holds no ghost",
     "ghosts beside the program, else ../share/zentrik-server/ghosts from it"},
    {"export-ghosts", OptionKind::kInt, "print the ghosts recorded in this match as a ghost file and exit", ""},
    {"manifest", OptionKind::kText, "version manifest served at /api/version, read at every request (none: 404)", ""},
    {"help", OptionKind::kBool, "print this help and exit", ""},
    {"version", OptionKind::kBool, "print the version and exit", ""},
};

Result<int> ParseInt(std::string_view name, std::string_view text) {
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) {
    return Fail("invalid value \"" + std::string(text) + "\" for --" + std::string(name));
  }
  return v;
}

Error Set(Options& o, std::string_view name, std::string_view value) {
  auto duration = [&](Duration& out, bool positive) -> Error {
    auto d = ParseDuration(value);
    if (!d) return Error::Wrap("--" + std::string(name) + ": ", d.error());
    if (*d < Duration::zero() || (positive && *d == Duration::zero())) {
      return Error("--" + std::string(name) + " must be " + (positive ? "above" : "at least") + " 0");
    }
    out = *d;
    return {};
  };
  auto integer = [&](int& out, int min) -> Error {
    auto v = ParseInt(name, value);
    if (!v) return v.error();
    if (*v < min) return Error("--" + std::string(name) + " must be at least " + std::to_string(min));
    out = *v;
    return {};
  };
  if (name == "listen") {
    if (auto split = SplitListen(value); !split) return split.error();
    o.listen = value;
  }
  else if (name == "db") o.db = value;
  else if (name == "cluster") {
    if (auto address = ParseRedisUrl(value); !address) return address.error();
    o.cluster = value;
  }
  else if (name == "db-pool") return integer(o.dbPool, 1);
  else if (name == "manifest") o.manifest = value;
  else if (name == "duration") {
    if (Error e = duration(o.duration, true)) return e;
    if (o.duration < proto::kMinRunDuration || o.duration > proto::kMaxRunDuration) {
      return Error("--duration must lie between " + FormatDuration(proto::kMinRunDuration) + " and " +
                   FormatDuration(proto::kMaxRunDuration) + ": clients run nothing else");
    }
  }
  else if (name == "runs") {
    if (Error e = integer(o.runs, 1)) return e;
    if (o.runs > proto::kMaxRuns) {
      return Error("--runs must be at most " + std::to_string(proto::kMaxRuns) + ": clients run nothing else");
    }
  }
  else if (name == "lead-in") return duration(o.leadIn, false);
  else if (name == "hosts-after") return duration(o.hostsAfter, false);
  else if (name == "ghost-after") return duration(o.ghostAfter, false);
  else if (name == "ranked-open-after") return duration(o.rankedOpenAfter, false);
  else if (name == "search-timeout") return duration(o.searchTimeout, true);
  else if (name == "verify-sample") return integer(o.verifySample, 0);
  else if (name == "max-connections") return integer(o.maxConnections, 0);
  else if (name == "max-pending-per-address") return integer(o.maxPendingPerAddress, 0);
  else if (name == "request-timeout") return duration(o.requestTimeout, true);
  else if (name == "hello-timeout") return duration(o.helloTimeout, true);
  else if (name == "spectators-per-match") return integer(o.spectatorsPerMatch, 0);
  else if (name == "spectators") return integer(o.spectators, 0);
  else if (name == "ghosts")
    o.ghosts = value;
  else if (name == "export-ghosts")
    return integer(o.exportGhosts, 1);
  else if (name == "events") {
    o.events.clear();
    size_t pos = 0;
    while (pos <= value.size()) {
      size_t comma = value.find(',', pos);
      if (comma == std::string_view::npos) comma = value.size();
      auto piece = value.substr(pos, comma - pos);
      if (piece.empty()) return Error("--events: empty event name");
      o.events.emplace_back(piece);
      pos = comma + 1;
    }
  }
  return {};
}

}  // namespace

Result<ListenAddress> SplitListen(std::string_view listen) {
  const auto fail = [&] { return Fail("--listen " + std::string(listen) + ": want host:port"); };
  const size_t colon = listen.rfind(':');
  if (colon == std::string_view::npos) return fail();
  ListenAddress a{std::string(listen.substr(0, colon)), std::string(listen.substr(colon + 1))};
  unsigned port = 0;
  const char* end = a.port.data() + a.port.size();
  auto [p, ec] = std::from_chars(a.port.data(), end, port);
  if (a.port.empty() || ec != std::errc() || p != end || port > 65535) return fail();
  if (a.host.size() >= 2 && a.host.front() == '[' && a.host.back() == ']') a.host = a.host.substr(1, a.host.size() - 2);
  return a;
}

Result<Options> ParseOptions(const std::vector<std::string_view>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a.size() < 2 || a[0] != '-') return Fail("unexpected argument \"" + std::string(a) + "\"");
    a.remove_prefix(a.starts_with("--") ? 2 : 1);
    std::string_view name = a;
    std::string_view value;
    bool hasValue = false;
    if (auto eq = a.find('='); eq != std::string_view::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      hasValue = true;
    }
    const OptionDef* opt = nullptr;
    for (const OptionDef& s : kOptionDefs) {
      if (s.name == name) opt = &s;
    }
    if (name == "h") opt = &kOptionDefs[std::size(kOptionDefs) - 2];
    if (opt == nullptr) return Fail("unknown option -" + std::string(name));
    if (opt->kind == OptionKind::kBool) {
      bool on = true;
      if (hasValue) {
        if (value == "true" || value == "1") on = true;
        else if (value == "false" || value == "0") on = false;
        else return Fail("invalid boolean \"" + std::string(value) + "\" for -" + std::string(name));
      }
      (opt->name == "help" ? o.help : o.version) = on;
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return Fail("option needs a value: -" + std::string(name));
      value = args[++i];
    }
    if (Error e = Set(o, opt->name, value)) return Fail(e);
  }
  return o;
}

std::string Usage() {
  std::string out = "Usage of zentrik-server:\n";
  for (const OptionDef& s : kOptionDefs) {
    out += "  --" + std::string(s.name);
    switch (s.kind) {
      case OptionKind::kText: out += " text"; break;
      case OptionKind::kDuration: out += " duration"; break;
      case OptionKind::kInt: out += " int"; break;
      case OptionKind::kList: out += " list"; break;
      case OptionKind::kBool: break;
    }
    out += "\n    \t" + std::string(s.help);
    if (!s.defaultText.empty()) out += " (default " + std::string(s.defaultText) + ")";
    out += "\n";
  }
  return out;
}

std::string GhostFolderFor(const std::filesystem::path& program) {
  const std::filesystem::path bin = program.parent_path();
  std::error_code ec;
  if (std::filesystem::is_directory(bin / "ghosts", ec)) return (bin / "ghosts").string();
  return (bin.parent_path() / "share" / "zentrik-server" / "ghosts").string();
}

std::string DefaultGhostFolder() {
  const auto program = sys::ownProgramPath();
  return program ? GhostFolderFor(*program) : std::string("ghosts");
}

Result<std::string> DefaultDatabasePath(const std::function<const char*(const char*)>& getenv) {
  std::string base;
  if (const char* x = getenv("XDG_DATA_HOME"); x != nullptr && *x == '/') {
    base = x;
  } else if (const char* home = getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.local/share";
  } else {
    return Fail("no data directory: neither XDG_DATA_HOME nor HOME is set (use --db)");
  }
  return base + "/zentrik/zentrik.db";
}

}  // namespace strelvane::server
