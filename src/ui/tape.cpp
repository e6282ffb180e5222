/*
 * Builds the comparison of the two machines in two stages. The first collects rows of plain text
 * from the match and the two lanes, leaves out rows that do not apply, and fills the gaps. The
 * second wraps and styles those rows for a given width. Because the text stays unstyled until
 * then, values can be compared as they are. Both stages read the shared UI record, so its lock
 * must be held throughout.
 */
#include "ui/tape.h"

#include <algorithm>

#include "base/format.h"
#include "base/local_time.h"
#include "ui/color.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/numbers.h"
#include "ui/rank_text.h"
#include "ui/side_panel.h"
#include "ui/theme.h"

namespace strelvane::ui {

std::vector<std::array<std::string, 3>> specRows(const UI& u) {
  std::vector<std::array<std::string, 3>> rows;
  if (!u.m) return rows;
  const proto::Match& m = *u.m;
  const proto::Hello& a = u.lanes[0].hello;
  const proto::Hello& b = u.lanes[1].hello;
  const std::array<bool, 2> ghost = {u.lanes[0].ghost, u.lanes[1].ghost};
  // Ranks are stored by player number while columns follow lanes. With you = 1 this is {1, 0}, so
  // column A reads the rank of player 1.
  const std::array<int, 2> players = {u.you, 1 - u.you};  // by lane
  // Runs one getter for both lanes, so a row cannot mix fields; the lane number is for values that
  // are not in the Hello.
  auto add = [&](std::string label, auto value) {
    rows.push_back({std::move(label), value(0, a), value(1, b)});
  };

  add(tx("name", "名前"), [](int, const proto::Hello& p) { return p.Name; });
  add(tx("machine", "マシン"), [](int, const proto::Hello& p) { return p.Machine; });
  add("CPU", [](int, const proto::Hello& p) { return cpuOf(p); });
  add(tx("cores", "コア"), [](int, const proto::Hello& p) { return coresText(p.NumCPU); });
  add("OS / arch", [](int, const proto::Hello& p) { return p.OS + "/" + p.Arch; });
  add(tx("toolchain", "ツールチェーン"), [](int, const proto::Hello& p) { return p.Toolchain; });
  add(tx("build", "ビルド"), [](int, const proto::Hello& p) { return p.Rev; });
  add(tx("entry", "参加"), [&](int l, const proto::Hello&) {
    if (m.Ghost && ghost[static_cast<size_t>(l)]) {
      const std::string number = whole(m.Ghost->MatchID, kMatchNumberWidth);
      return txf("ghost of #%s", "ゴースト #%s", number.c_str());
    }
    return tx("live", "ライブ");
  });
  // One known rank is enough for the row; the player without one still goes through rankShort.
  if (m.Ranks && ((*m.Ranks)[0] || (*m.Ranks)[1])) {
    add(tx("rank", "ランク"), [&](int l, const proto::Hello&) {
      return rankShort((*m.Ranks)[static_cast<size_t>(players[static_cast<size_t>(l)])]);
    });
  }
  if (m.Ghost) {
    const int ghostLane = ghost[0] ? 0 : 1;
    // Only the ghost's column gets a time; the other returns an empty text, which the loop below
    // turns into the placeholder.
    add(tx("recorded", "記録日時"), [&](int l, const proto::Hello&) {
      if (l != ghostLane || !m.Ghost->RecordedAt) return std::string();
      return LocalTime(*m.Ghost->RecordedAt, LocalForm::kDateTime);
    });
  }
  // Runs after the last add so that it covers the optional rows too. Index 0 is the label and is
  // left alone.
  for (auto& row : rows) {
    for (size_t i = 1; i < row.size(); ++i) {
      if (row[i].empty()) row[i] = glyphs().h;
    }
  }
  return rows;
}

std::vector<std::string> specTable(const UI& u, int labelWidth, int colWidth) {
  std::vector<std::string> lines;
  lines.push_back(std::string(static_cast<size_t>(std::max(0, labelWidth)), ' ') +
                  padR(c(bold, "A"), colWidth) + c(bold, "B"));
  for (const auto& [label, a, b] : specRows(u)) {
    // The two columns held back keep a gap between the A text and the B text.
    const std::vector<std::string> as = wrap(a, colWidth - 2);
    const std::vector<std::string> bs = wrap(b, colWidth - 2);
    // Compared before wrapping, so all lines of a value share one style even when single pieces
    // happen to match.
    const bool same = a == b;
    auto cell = [same](const std::vector<std::string>& side, size_t k) {
      if (k >= side.size()) return std::string();
      return same ? side[k] : c(bold, side[k]);
    };
    // The longer side sets the line count: values of one and three lines take three lines, with
    // the label on the first and blanks under the short value.
    for (size_t k = 0; k < std::max(as.size(), bs.size()); ++k) {
      const std::string head = k == 0 ? c(dim, trunc(label, labelWidth - 1)) : "";
      lines.push_back(padR(head, labelWidth) + padR(cell(as, k), colWidth) + cell(bs, k));
    }
  }
  return lines;
}

}  // namespace strelvane::ui
