#include "app/header.h"

#include <algorithm>
#include <boost/url/parse.hpp>

#include "base/format.h"
#include "base/text.h"
#include "sys/console.h"
#include "sys/version.h"
#include "ui/color.h"
#include "ui/layout.h"
#include "ui/theme.h"

namespace strelvane::app {
namespace {

// The host (with its port) of the server URL; the whole text when it does
// not parse.
std::string serverHost(const std::string& server) {
  auto parsed = boost::urls::parse_uri(server);
  if (!parsed) return sanitize(server);
  return std::string(parsed->encoded_host_and_port());
}

}  // namespace

void headerRight(const session& s, std::string_view right, int width) {
  std::string line = Sprintf(" %s  %s  %s", ui::c(ui::bold, "STRELVANE").c_str(),
                             ui::c(ui::dim, sys::String()).c_str(), ui::c(ui::dim, serverHost(s.server)).c_str());
  if (!right.empty()) {
    if (width < 1) width = sys::termWidth() - 1;
    line = ui::lr(line, right, width);
  }
  // Cut, never wrapped, on a terminal narrower than the header.
  const int room = sys::termWidth() - 1;
  sys::out("\n" + ui::clip(line, room) + "\n " +
          ui::c(ui::dim, ui::repeat(ui::glyphs().h, std::min(60, room - 1))) + "\n\n");
}

}  // namespace strelvane::app
