/*
 * Turns an optional rank into a styled text and a plain one; both take the tier word and the
 * points from the same two helpers, so they agree.
 */
#include "ui/rank_text.h"

#include "ui/color.h"
#include "ui/lang.h"
#include "ui/numbers.h"
#include "ui/theme.h"

namespace strelvane::ui {

std::string tierName(std::string_view tier) {
  struct Name {
    std::string_view tier, en, ja;
  };
  static constexpr Name kNames[] = {
      {"bronze", "BRONZE", "ブロンズ"},     {"silver", "SILVER", "シルバー"}, {"gold", "GOLD", "ゴールド"},
      {"platinum", "PLATINUM", "プラチナ"}, {"diamond", "DIAMOND", "ダイヤ"},
  };
  for (const Name& n : kNames) {
    if (n.tier == tier) return tx(n.en, n.ja);
  }
  return tx("UNRANKED", "階級なし");
}

std::string rankText(const std::optional<proto::Rank>& r) {
  if (!r) return std::string(glyphs().h);
  std::string text = c(bold, tierName(r->Tier)) + "  " + rpText(r->RP);
  // Only "light" adds a note; any other league text shows just the tier and the points.
  if (r->League == "light") text += c(dim, tx("  (light league)", "  (軽量リーグ)"));
  return text;
}

std::string rpText(int64_t rp) { return whole(rp, kRPWidth) + " RP"; }

std::string rankShort(const std::optional<proto::Rank>& r) {
  // The empty tier matches no row of the table, which gives the fallback word without repeating it
  // here.
  if (!r) return tierName("");
  std::string text = tierName(r->Tier) + " " + rpText(r->RP);
  if (r->League == "light") text += tx(" light", " 軽量");
  return text;
}

}  // namespace strelvane::ui
