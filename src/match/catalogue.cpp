#include "match/catalogue.h"

#include <array>
#include <thread>
#include <vector>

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
  // The tables are independent and each is built behind its own once-guard,
  // so they are built side by side: the big table's fill keeps every
  // processor busy while the latency permutation, bound by memory latency,
  // is shuffled on one more thread.
  std::vector<std::jthread> builders;
  for (const Event& e : kCatalogue) {
    if (auto w = Workload(e.Name)) builders.emplace_back([w = *w] { w->Prepare(); });
  }
}

}  // namespace strelvane::match
