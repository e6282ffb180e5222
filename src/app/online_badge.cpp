#include "app/online_badge.h"

#include "ui/color.h"
#include "ui/lang.h"

namespace strelvane::app {

std::string onlineBadge(const std::optional<proto::online>& o) {
  if (!o) return ui::c(ui::dim, ui::tx("online \u2500", "オンライン \u2500"));
  return ui::c(ui::dim, ui::tx("online ", "オンライン ")) + ui::c(ui::bold, std::to_string(o->Online));
}

}  // namespace strelvane::app
