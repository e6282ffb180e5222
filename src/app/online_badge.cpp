/*
 * Joins a dim label in the display language to the bold player count, or to a dim dash when there
 * is no count.
 */
#include "app/online_badge.h"

#include "ui/color.h"
#include "ui/lang.h"
#include "ui/numbers.h"

namespace strelvane::app {
namespace {

// Players online: up to 999999.
constexpr int kOnlineWidth = 6;

}  // namespace

std::string onlineBadge(const std::optional<proto::online>& o) {
  if (!o) return ui::c(ui::dim, ui::tx("online \u2500", "オンライン \u2500"));
  return ui::c(ui::dim, ui::tx("online ", "オンライン ")) +
         ui::c(ui::bold, ui::whole(o->Online, kOnlineWidth));
}

}  // namespace strelvane::app
