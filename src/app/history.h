// The match history (wyl.log in the settings directory): one JSON line per
// completed match, appended after its verdict.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ui/model.h"

namespace strelvane::app {

struct historyEntry {
  std::chrono::system_clock::time_point At;  // local time of writing
  int64_t Match = 0;
  std::string Me;      // lane A's name
  std::string Opp;     // lane B's name
  std::string OppCPU;  // opp_cpu
  bool Ghost = false;
  std::array<int, 2> Points{};  // the player's first
  std::string Result;           // "WIN", "LOSE" or "DRAW"
};

// The entry of the match `u` shows; `u` holds a match and its verdict.
historyEntry historyOf(const ui::UI& u, std::chrono::system_clock::time_point at) EXCLUDES(u.mu);

// One compact JSON object, keys in the record's order, no line end.
std::string encodeHistory(const historyEntry& e);

// One history line read back. Unknown keys are ignored; a line that is not a
// JSON object, or a value of the wrong type, is an error.
Result<historyEntry> decodeHistory(std::string_view line);

// The entries of the history file at `path` in file order: every line that
// reads back with a match number above 0. Other lines are skipped, a line
// longer than 64 KiB without reading it whole, and a file that cannot be read
// has none.
std::vector<historyEntry> readHistory(const std::filesystem::path& path);

// Appends the entry of the match `u` shows to `path` (the settings directory
// is made first). Call once the verdict is in.
Error addHistory(const ui::UI& u, const std::filesystem::path& path) EXCLUDES(u.mu);

}  // namespace strelvane::app
