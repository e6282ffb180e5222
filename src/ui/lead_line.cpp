#include "ui/lead_line.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "ui/color.h"
#include "ui/lang.h"
#include "ui/layout.h"
#include "ui/numbers.h"
#include "ui/race_view.h"
#include "ui/theme.h"

namespace strelvane::ui {
namespace {

// Closer than this (percent) reads as even.
constexpr double kEvenPercent = 0.05;
// The lead's field: up to +9999.9%.
constexpr int kLeadWidth = 8;

// The lane's last run has run its full length.
bool finished(const UI& u, const lane& l) REQUIRES(u.mu) {
  if (l.prog.empty()) return false;
  const auto& [run, s] = *l.prog.rbegin();
  return run == u.m->Runs - 1 && s.e >= runSeconds(u);
}

// The message between the frames; nullopt when the line stays empty.
std::optional<std::string> message(const UI& u) REQUIRES(u.mu) {
  const std::string ell(glyphs().ell);
  if (u.verdict) return tx("match finished", "対戦終了");
  const proto::Event* ev = runningEvent(u);
  if (ev != nullptr && scoreFor(u, ev->Name) != nullptr) return tx("next event", "次の種目へ") + ell;
  const bool a = u.m && finished(u, u.lanes[0]);
  const bool b = u.m && finished(u, u.lanes[1]);
  if (a && b) return c(bold, tx("verifying", "検証中") + ell);
  if (a || b) return tx("waiting for opponent", "相手の完走待ち");
  const double rA = u.lanes[0].stats().rate;
  const double rB = u.lanes[1].stats().rate;
  if (rA <= 0 || rB <= 0) return std::nullopt;
  const double d = (rA - rB) / std::min(rA, rB) * 100;
  if (std::abs(d) < kEvenPercent) return tx("EVEN", "互角");
  if (std::isnan(d)) return std::nullopt;
  if (d > 0) return c(bold, txf("A LEADS  %s", "A が先行  %s", gain(d, 1, kLeadWidth).c_str()));
  return c(bold, txf("B LEADS  %s", "B が先行  %s", gain(-d, 1, kLeadWidth).c_str()));
}

}  // namespace

std::string leadText(const UI& u) {
  std::optional<std::string> text = message(u);
  if (!text) return "";
  const Time now = u.clock();
  if (u.leadFlash > now && !u.verdict) {
    // Alternates six times a second until the flash ends.
    const double left = secondsBetween(now, u.leadFlash);
    const bool odd = static_cast<int64_t>(6 * left) % 2 != 0;
    *text = c(odd ? bold : revBold, " " + tx("LEAD CHANGE", "逆転") + " ") + "  " + *text;
  }
  const std::string frame = c(dim, repeat(glyphs().h, 6));
  return frame + "  " + *text + "  " + frame;
}

}  // namespace strelvane::ui
