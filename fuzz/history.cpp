// A history line: any text through the reader of wyl.log; an entry it reads
// writes back as a line that reads the same.
#include "app/history.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace strelvane;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  auto e = app::decodeHistory(line);
  if (!e) return 0;
  const std::string written = app::encodeHistory(*e);
  if (written.find('\n') != std::string::npos) std::abort();  // one entry, one line
  auto again = app::decodeHistory(written);
  if (!again) std::abort();
  if (again->At != e->At || again->Match != e->Match || again->Me != e->Me || again->Opp != e->Opp ||
      again->OppCPU != e->OppCPU || again->Ghost != e->Ghost || again->Points != e->Points ||
      again->Result != e->Result) {
    std::abort();
  }
  return 0;
}
