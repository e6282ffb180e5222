// A player's rank as text: the tier's name, with ranking points and league.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "proto/records.h"

namespace strelvane::ui {

// The field of ranking points: up to 999999.
inline constexpr int kRPWidth = 6;

// "1234 RP", held to kRPWidth digits.
std::string rpText(int64_t rp);

// "GOLD" / "ゴールド"...; any tier not known (another case included) is
// "UNRANKED" / "階級なし".
std::string tierName(std::string_view tier);

// The tier in bold, "  1234 RP", a dim "  (light league)"; `h` without a rank.
std::string rankText(const std::optional<proto::Rank>& r);

// "GOLD 1234 RP light", no escapes; "UNRANKED" without a rank.
std::string rankShort(const std::optional<proto::Rank>& r);

}  // namespace strelvane::ui
