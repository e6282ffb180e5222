// The site's answers: any body read as each of the records the client and
// strelvane-tool read (the rank, the online count, the recent matches, a past
// match's record, a standing, the version manifest), through the same readers;
// the recent matches it reads are drawn as the menu's column without a
// control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "app/recent_column.h"
#include "base/json.h"
#include "proto/json_form.h"
#include "proto/site_form.h"
#include "site/site.h"
#include "site/update_check.h"
#include "ui/display.h"

namespace {

template <typename T>
std::optional<T> decode(const nlohmann::json& doc) {
  T value{};
  if (strelvane::proto::ReadJson(doc, value)) return std::nullopt;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strelvane;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  ui::Display().color = false;

  auto doc = ParseJson(body, site::kBodyLimit);
  if (!doc) return 0;
  {
    proto::Rank rank;
    (void)ReadJson(*doc, rank);
  }
  (void)decode<proto::online>(*doc);
  (void)decode<proto::matchRecord>(*doc);
  (void)decode<proto::Standing>(*doc);
  if (auto m = decode<proto::remoteVersion>(*doc))
    (void)site::offersUpdate(*m, site::localIdentity(), site::platformKey());

  std::vector<proto::recentMatch> recent;
  using strelvane::ReadJson;
  if (!ReadJson(*doc, recent)) {
    for (const std::string& line : app::recentLines(recent, true, 46, 64)) {
      for (unsigned char c : line) {
        if (c < 0x20 || c == 0x7f) std::abort();
      }
    }
  }
  return 0;
}
