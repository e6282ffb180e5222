#include "solo_table.h"

#include <algorithm>

#include "base/format.h"
#include "ui/layout.h"
#include "ui/readout.h"

namespace strelvane::tool {
namespace {

using Row = std::vector<std::string>;

std::string standingText(const proto::StandingGroup& s) {
  if (s.Count == 0) return "no results yet";
  return Sprintf("faster than %.0f%% of %lld", s.Percentile, static_cast<long long>(s.Count));
}

// The rate in the workload's unit, chunks a second for a kind without one.
std::string rateText(const EventOutcome& o) {
  const double median = MedianRate(o.runs);
  std::string units = ui::rateReadout(o.event.Kind, median);
  return units.empty() ? Sprintf("%.2f chunks/s", median) : units;
}

}  // namespace

std::string resultsTable(const std::vector<EventOutcome>& outcomes,
                         const std::vector<std::optional<proto::Standing>>& standings) {
  const bool withStandings =
      std::any_of(standings.begin(), standings.end(), [](const auto& s) { return s.has_value(); });
  std::vector<Row> rows;
  Row header{"event", "threads", "seed", "median rate", "spread"};
  if (withStandings) {
    header.push_back("same CPU model");
    header.push_back("all machines");
  }
  rows.push_back(header);
  for (size_t i = 0; i < outcomes.size(); ++i) {
    const EventOutcome& o = outcomes[i];
    Row row{o.event.Name, std::to_string(o.threads),
            o.unavailable.empty() ? Sprintf("0x%016llx", static_cast<unsigned long long>(o.seed)) : "-"};
    if (!o.unavailable.empty()) {
      row.push_back("unavailable: " + o.unavailable);
    } else if (o.runs.empty()) {
      row.push_back("not run");
    } else {
      row.push_back(rateText(o));
      row.push_back(o.runs.size() < 2 ? "-" : Sprintf("%.1f%%", SpreadPercent(o.runs)));
      if (i < standings.size() && standings[i]) {
        row.push_back(standingText(standings[i]->SameCPU));
        row.push_back(standingText(standings[i]->All));
      } else if (withStandings) {
        row.push_back("-");
        row.push_back("-");
      }
    }
    rows.push_back(row);
  }

  // Columns are as wide as their widest cell; the last cell of a row that
  // ends early (an unavailable event's reason) runs on unpadded.
  std::vector<int> widths;
  for (const Row& row : rows) {
    for (size_t c = 0; c + 1 < row.size(); ++c) {
      if (widths.size() <= c) widths.push_back(0);
      widths[c] = std::max(widths[c], ui::vis(row[c]));
    }
  }
  // Numbers line up on the right: threads; the rate's unit varies, so the
  // rate and the spread stay on the left with the texts.
  std::string out;
  for (const Row& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      if (c + 1 == row.size()) {
        line += row[c];
      } else if (c == 1) {
        line += std::string(static_cast<size_t>(widths[c] - ui::vis(row[c])), ' ') + row[c] + "  ";
      } else {
        line += ui::padR(row[c], widths[c]) + "  ";
      }
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace strelvane::tool
