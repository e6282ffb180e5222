/*
 * Builds the options of a solo run from defaults, the caller's server URL and the whole catalogue,
 * then lets each option overwrite its own field. A repeated option therefore counts by its last
 * use, and the first error ends the parse. ParseEvents turns the event list into catalogue
 * entries. Rules that join two options wait until the loop is over, because options come in any
 * order.
 */
#include "solo_options.h"

#include <algorithm>

#include "args.h"
#include "base/text.h"

namespace strelvane::tool {
namespace {

// The catalogue events named in a comma-separated list, kept in catalogue
// order (a name given twice plays once).
Result<std::vector<match::Event>> ParseEvents(std::string_view list) {
  std::vector<std::string_view> names;
  // Splits at each comma and keeps empty pieces: "a,b" gives "a" and "b", "a," gives "a" and "",
  // and an empty list gives one empty name. Empty names are looked up like the others.
  for (size_t start = 0;;) {
    const size_t comma = list.find(',', start);
    names.push_back(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::string known;
  for (const match::Event& e : match::Catalogue()) known += (known.empty() ? "" : ", ") + e.Name;
  // Each name is checked before any event is picked, since the loop below would silently drop an
  // unknown one.
  for (std::string_view name : names) {
    const auto catalogue = match::Catalogue();
    if (std::none_of(catalogue.begin(), catalogue.end(), [&](const match::Event& e) { return e.Name == name; })) {
      return Fail("--events: unknown event " + Quote(name) + " (events: " + known + ")");
    }
  }
  std::vector<match::Event> events;
  // Walking the catalogue instead of the names sets order and removes repeats: with a catalogue of
  // a, b, c the list "c,a,c" gives a, c.
  for (const match::Event& e : match::Catalogue()) {
    if (std::find(names.begin(), names.end(), e.Name) != names.end()) events.push_back(e);
  }
  return events;
}

}  // namespace

Result<SoloOptions> ParseSoloOptions(Args args, std::string server) {
  SoloOptions out;
  out.server = std::move(server);
  const auto catalogue = match::Catalogue();
  out.events.assign(catalogue.begin(), catalogue.end());
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!arg.starts_with("--")) return Fail("unexpected argument " + Quote(arg));
    const OptionArg opt = SplitOption(arg);
    if (opt.name == "values") {
      if (opt.value) return Fail("--values takes no value");
      out.values = true;
      continue;
    }
    if (opt.name != "threads" && opt.name != "duration" && opt.name != "runs" && opt.name != "events" &&
        opt.name != "json" && opt.name != "server") {
      return Fail("unknown option " + Quote(arg));
    }
    auto value = OptionValue(opt, args, i);
    if (!value) return Fail(value.error());
    if (opt.name == "threads") {
      // A signed parse, because -N means all but N; the count is resolved against this machine's
      // CPUs later, in SoloCommand.
      auto n = ParseSignedInt("--threads", *value);
      if (!n) return Fail(n.error());
      out.threads = *n;
    } else if (opt.name == "duration") {
      auto d = ParseDuration(*value);
      if (!d || *d <= Duration::zero()) {
        return Fail("--duration must be a positive duration such as 10s or 250ms: " + Quote(*value));
      }
      out.duration = *d;
    } else if (opt.name == "runs") {
      auto r = ParseInt("--runs", *value, 1);
      if (!r) return Fail(r.error());
      out.runs = *r;
    } else if (opt.name == "events") {
      auto events = ParseEvents(*value);
      if (!events) return Fail(events.error());
      out.events = std::move(*events);
    } else if (opt.name == "json") {
      // An empty name would mean "no result file" to SoloCommand, so "--json=" is refused here
      // instead of losing the results.
      if (value->empty()) return Fail("--json needs a file name");
      out.json = *value;
    } else {
      out.server = *value;
    }
  }
  // Without a result file the values would go nowhere, as the results table is all that is left.
  if (out.values && out.json.empty()) return Fail("--values needs --json FILE");
  return out;
}

}  // namespace strelvane::tool
