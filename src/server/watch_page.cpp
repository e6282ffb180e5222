/*
 * Builds the site's pages by appending to one string, from Head through the sections to kFoot. The
 * small helpers each return a finished HTML fragment with its outside text already escaped, so
 * callers append their results as they are and must not escape them again. WatchPage renders the
 * live and recent lists; MatchPage renders one stored match from its record, its verdict and the
 * two hellos, where a player's index, 0 or 1, selects the same player in each array.
 */
#include "server/watch_page.h"

#include "base/duration.h"
#include "base/format.h"

namespace strelvane::server {
namespace {

// The head and the opening of the body; `script`, when set, is one of the
// site's static scripts.
std::string Head(std::string_view title, std::string_view script = {}) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>" + HtmlEscape(title) +
         "</title>\n<link rel=\"icon\" href=\"/static/icon.svg\">\n<link rel=\"stylesheet\" href=\"/static/site.css\">\n";
  // `script` goes into the attribute unescaped, so pass fixed file names only. With defer the
  // script runs after the document is parsed and finds the elements of the body.
  if (!script.empty()) out += "<script src=\"/static/" + std::string(script) + "\" defer></script>\n";
  out += "</head>\n<body>\n";
  return out;
}

constexpr std::string_view kFoot = "</body>\n</html>\n";

// "2026-12-15 10:14" from our RFC 3339 UTC text.
std::string When(const std::string& rfc3339) {
  // The cut keeps the first 16 characters: "2026-12-15T10:14:07Z" becomes "2026-12-15T10:14", and
  // the T at index 10 becomes a blank. A shorter text has no such index and is shown as it is,
  // without "UTC".
  if (rfc3339.size() < 16) return HtmlEscape(rfc3339);
  std::string t = rfc3339.substr(0, 16);
  t[10] = ' ';
  return HtmlEscape(t) + " UTC";
}

std::string MatchLink(int64_t id) {
  return Sprintf("<a href=\"/match/%lld\">#%lld</a>", static_cast<long long>(id), static_cast<long long>(id));
}

// A name, in bold for the winner.
std::string Name(const std::string& name, bool winner) {
  // MatchPage also uses this for a formatted rate, to put the winner's rate in bold.
  return winner ? "<span class=\"win\">" + HtmlEscape(name) + "</span>" : HtmlEscape(name);
}

// " (ghost)" after the name of a recorded player.
std::string GhostTag(bool ghost) { return ghost ? " <span class=\"dim\">(ghost)</span>" : ""; }

std::string ModeText(const std::string& mode, bool ranked) {
  // The suffix is left out when the mode already says it: a ranked "duel" reads "duel (ranked)",
  // while "ranked" stays alone.
  return HtmlEscape(mode) + (ranked && mode != "ranked" ? " (ranked)" : "");
}

// "rig (Ryzen 9)", or the processor alone for a player without a machine name.
std::string Machine(const std::string& machine, const std::string& cpu) {
  return machine.empty() ? HtmlEscape(cpu) : HtmlEscape(machine) + " (" + HtmlEscape(cpu) + ")";
}

std::string Rate(double rate) { return Sprintf("%.2f/s", rate); }

}  // namespace

// Works in one pass over the input, so the ampersand of a reference just added is not escaped
// again. Bytes outside the five characters pass unchanged, which keeps UTF-8 text whole. Apply it
// exactly once to a text: a second pass would show the references themselves to the reader.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string WatchPage(const std::vector<LiveMatch>& live, const std::vector<MatchSummary>& recent) {
  // The lists as they stand; live.js keeps them current from /api/live/feed
  // (the ids and data-id attributes are what it finds them by).
  std::string out = Head("zentrik: live matches", "live.js");
  out += "<h1>Live matches</h1>\n";
  // The notice and the table are both written whatever the list holds, and the one that does not
  // apply is hidden. That way the script finds both elements when the first match starts or the
  // last one ends. The recent list below works the same way.
  out += std::string("<p id=\"no-live\" class=\"dim\"") + (live.empty() ? "" : " hidden") +
         ">No match is being played right now.</p>\n";
  out += std::string("<table id=\"live\"") + (live.empty() ? " hidden" : "") +
         ">\n<thead><tr><th>match</th><th>players</th><th>machines</th><th>mode</th><th>events</th>"
         "<th>since</th></tr></thead>\n<tbody>\n";
  for (const LiveMatch& m : live) {
    const proto::Hello& a = m.players[0];
    const proto::Hello& b = m.players[1];
    out += Sprintf("<tr data-id=\"%lld\"><td><a href=\"/watch/%lld\">#%lld</a></td>", static_cast<long long>(m.id),
                   static_cast<long long>(m.id), static_cast<long long>(m.id));
    // `ghost` is compared as a player index, so a value other than 0 or 1 tags neither name.
    out += "<td>" + HtmlEscape(a.Name) + GhostTag(m.ghost == 0) + " vs " + HtmlEscape(b.Name) +
           GhostTag(m.ghost == 1) + "</td>";
    out += "<td>" + Machine(a.Machine, a.CPU) + "<br>" + Machine(b.Machine, b.CPU) + "</td>";
    out += "<td>" + ModeText(m.mode, m.ranked) + "</td>";
    out += Sprintf("<td class=\"n\">%zu</td>", m.catalogue.size());
    out += "<td>" + When(m.startedAt) + "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
  out += "<h2>Recent results</h2>\n";
  out += std::string("<p id=\"no-recent\" class=\"dim\"") + (recent.empty() ? "" : " hidden") +
         ">No matches yet.</p>\n";
  out += std::string("<table id=\"recent\"") + (recent.empty() ? " hidden" : "") +
         ">\n<thead><tr><th>match</th><th>played</th><th>player 1</th><th>points</th><th>player "
         "2</th><th>mode</th></tr></thead>\n<tbody>\n";
  for (const MatchSummary& m : recent) {
    out += "<tr><td>" + MatchLink(m.id) + "</td><td>" + When(m.startedAt) + "</td>";
    // The same holds for `winner`: a value other than 0 or 1 leaves both names plain.
    out += "<td>" + Name(m.names[0], m.winner == 0) + GhostTag(m.ghost == 0) + "</td>";
    out += Sprintf("<td class=\"n\">%d - %d</td>", m.points[0], m.points[1]);
    out += "<td>" + Name(m.names[1], m.winner == 1) + GhostTag(m.ghost == 1) + "</td>";
    out += "<td>" + ModeText(m.mode, m.ranked) + "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
  out += kFoot;
  return out;
}

std::string MatchPage(const PastMatch& pm) {
  const MatchRecord& r = pm.record;
  const proto::MatchVerdict& v = pm.verdict;
  std::string out = Head(Sprintf("zentrik: match #%lld", static_cast<long long>(r.id)));
  out +=
      Sprintf("<p><a href=\"/\">all matches</a></p>\n<h1>Match #%lld</h1>\n", static_cast<long long>(r.id));
  // The event count comes from the verdict, while the runs per event and the duration come from
  // the record.
  out += "<p>" + When(r.startedAt) + " &middot; " + ModeText(r.mode, r.ranked) + " &middot; " +
         Sprintf("%zu events &times; %d runs &times; ", v.Events.size(), r.runs) +
         HtmlEscape(FormatDuration(Duration(r.durationNs))) + "</p>\n";

  out +=
      "<h2>Players</h2>\n<table>\n<tr><th></th><th>name</th><th>machine</th><th>processor</th>"
      "<th>logical CPUs</th><th>threads</th><th>points</th></tr>\n";
  for (int p = 0; p < 2; ++p) {
    const proto::Hello& h = pm.hellos[p];
    // Players are numbered from 0 in the data and from 1 on the page. Here `ghost` may be unset,
    // so it is tested before its Player is read.
    out += Sprintf("<tr><td>%d</td><td>", p + 1) + Name(h.Name, v.Winner == p) +
           GhostTag(r.ghost && r.ghost->Player == p) + "</td>";
    out += "<td>" + HtmlEscape(h.Machine) + "</td><td>" + HtmlEscape(h.CPU) + "</td>";
    out += Sprintf("<td class=\"n\">%d</td><td class=\"n\">%d</td><td class=\"n\">%d</td></tr>\n", h.NumCPU,
                   h.Threads, v.Points[p]);
  }
  out += "</table>\n";

  out += "<h2>Events</h2>\n<table>\n<tr><th>event</th><th>" + HtmlEscape(pm.hellos[0].Name) + "</th><th>" +
         HtmlEscape(pm.hellos[1].Name) + "</th><th>winner</th><th>margin</th></tr>\n";
  // Reasons are gathered while the event table is written and printed as a list after it, in the
  // order of events and then of players.
  std::string rejected;
  for (const proto::EventScore& e : v.Events) {
    out += "<tr><td>" + HtmlEscape(e.Event) + "</td>";
    for (int p = 0; p < 2; ++p) {
      // An error text decides the cell: when there is one, the rate is not shown at all.
      if (e.Errors[p].empty()) {
        out += "<td class=\"n\">" + Name(Rate(e.Rate[p]), e.Winner == p) + "</td>";
      } else {
        out += "<td class=\"n bad\">rejected</td>";
        rejected += "<li>" + HtmlEscape(e.Event) + ", " + HtmlEscape(pm.hellos[p].Name) + ": " +
                    HtmlEscape(e.Errors[p]) + "</li>\n";
      }
    }
    // The range test guards the index into `hellos`; an event without a winner carries some other
    // value and reads "none".
    out += "<td>" +
           (e.Winner == 0 || e.Winner == 1 ? HtmlEscape(pm.hellos[e.Winner].Name) : std::string("none")) +
           "</td>";
    // The margin is printed as a percentage already, without scaling: 4.26 reads "4.3 %".
    out += Sprintf("<td class=\"n\">%.1f %%</td></tr>\n", e.Margin);
  }
  out += "</table>\n";
  if (!rejected.empty()) out += "<h2>Rejected results</h2>\n<ul>\n" + rejected + "</ul>\n";

  out += "<h2>Verdict</h2>\n<p>";
  if (v.Winner == 0 || v.Winner == 1) {
    out += "<span class=\"win\">" + HtmlEscape(pm.hellos[v.Winner].Name) + "</span> wins ";
    // The two known values have their own wording; another one is shown after "by", escaped.
    out += v.By == "points"   ? std::string("on points")
           : v.By == "margin" ? std::string("on the margins")
                              : "by " + HtmlEscape(v.By);
  } else {
    out += "Draw";
  }
  // Completes the sentence of both branches, as in "Draw, 3 - 3 points, margins 1.5 % - 1.5 %."
  out += Sprintf(", %d - %d points, margins %.1f %% - %.1f %%.</p>\n", v.Points[0], v.Points[1], v.Margins[0],
                 v.Margins[1]);
  out += kFoot;
  return out;
}

}  // namespace strelvane::server
