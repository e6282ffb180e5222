#include "match/catalogue.h"

#include <array>

#include "bench/registry.h"

namespace strelvane::match {

namespace {

const std::array<Event, 8> kCatalogue = {{
    {"prime-multi", "multi", "prime"},
    {"memlat-single", "single", "memlat"},
    {"compress-multi", "multi", "compress"},
    {"hash-single", "single", "hash"},
    {"web-multi", "multi", "web"},
    {"prime-single", "single", "prime"},
    {"bigmem-multi", "multi", "bigmem"},
    {"membw-multi", "multi", "membw"},
}};

}  // namespace

std::span<const Event> Catalogue() { return kCatalogue; }

strelvane::Result<const bench::Workload*> Workload(std::string_view name) {
  for (const Event& e : kCatalogue) {
    if (e.Name != name) continue;
    if (auto [w, ok] = bench::Lookup(e.Kind); ok) return w;
  }
  return Fail("知らない種目: " + std::string(name));
}

std::string BenchVersion() {
  std::string out;
  for (const Event& e : kCatalogue) {
    if (!out.empty()) out += ',';
    out += e.Name;
    out += '=';
    auto w = Workload(e.Name);
    out += w ? (*w)->Name() : "?";
  }
  return out;
}

void PrepareAll() {
  for (const Event& e : kCatalogue) {
    if (auto w = Workload(e.Name)) (*w)->Prepare();
  }
}

}  // namespace strelvane::match
