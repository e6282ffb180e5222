// The site's answers: any body read as each of them, as the client and
// strelvane-tool read them (the rank, the online count, the recent matches, a
// past match's record, a standing, the version manifest); the recent matches
// it reads are drawn as the menu's column without a control character.
#include "app/site.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/recent_column.h"
#include "app/update_check.h"
#include "standing.h"
#include "ui/display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strelvane;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  ui::Display().color = false;

  proto::Rank rank;
  (void)app::decodeAnswer(body, rank);
  app::online count;
  (void)app::decodeAnswer(body, count);
  app::matchRecord record;
  (void)app::decodeAnswer(body, record);
  (void)tool::decodeStanding(body);
  if (auto m = app::decodeManifest(body))
    (void)app::offersUpdate(*m, app::localIdentity(), app::platformKey());

  std::vector<app::recentMatch> recent;
  if (app::decodeAnswer(body, recent)) {
    for (const std::string& line : app::recentLines(recent, true, 46, 64)) {
      for (unsigned char c : line) {
        if (c < 0x20 || c == 0x7f) std::abort();
      }
    }
  }
  return 0;
}
