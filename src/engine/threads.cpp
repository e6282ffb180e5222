#include "engine/threads.h"

#include <string>

#include "base/text.h"

namespace strelvane::engine {

Result<int> ResolveThreads(std::string_view mode, int requested, int cpus) {
  if (mode == "single") return 1;
  if (mode != "multi") return Fail("--mode は single か multi: " + Quote(mode));
  // 0 means every logical CPU and -N all but N; a positive request is taken
  // as it is, even above the CPU count.
  const long long threads = requested >= 1 ? requested : static_cast<long long>(requested) + cpus;
  if (threads < 1) {
    return Fail("--threads " + std::to_string(requested) + " だとスレッド数が1未満になります(論理コア " +
                std::to_string(cpus) + ")");
  }
  return static_cast<int>(threads);
}

}  // namespace strelvane::engine
