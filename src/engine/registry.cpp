/*
 * Maps each workload key to one object, all built together on the first lookup. The map is static
 * and const, so the pointers handed out stay valid and every caller shares the same objects.
 */
#include "engine/registry.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/bigmem.h"
#include "engine/compress.h"
#include "engine/hash.h"
#include "engine/membw.h"
#include "engine/memlat.h"
#include "engine/prime.h"
#include "engine/web.h"

namespace strelvane::engine {
namespace {

using Registry = std::map<std::string, std::unique_ptr<const Workload>, std::less<>>;

Registry BuildRegistry() {
  Registry r;
  // Eight segments of 1,048,576 integers make a window of 8,388,608, starting at an even number
  // from 10^10 to 2 * 10^10 - 2.
  r.emplace("prime", std::make_unique<PrimeWorkload>(
                         newPrimeWorkload(10'000'000'000, 10'000'000'000, 1'048'576, 8)));
  r.emplace("memlat", std::make_unique<MemlatWorkload>());
  r.emplace("hash", std::make_unique<HashWorkload>());
  r.emplace("membw", std::make_unique<MembwWorkload>());
  r.emplace("bigmem", std::make_unique<BigmemWorkload>());
  r.emplace("compress", std::make_unique<CompressWorkload>());
  r.emplace("web", std::make_unique<WebWorkload>());
  return r;
}

}  // namespace

std::pair<const Workload*, bool> Lookup(std::string_view key) {
  // Concurrent first calls wait here for a single build.
  static const Registry registry = BuildRegistry();
  // The transparent std::less<> compares the string_view directly, without building a std::string.
  const auto it = registry.find(key);
  if (it == registry.end()) return {nullptr, false};
  return {it->second.get(), true};
}

}  // namespace strelvane::engine
