#include "match/catalogue.h"

#include <array>
#include <system_error>
#include <thread>
#include <vector>

#include "base/cancel.h"
#include "engine/registry.h"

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

strelvane::Result<const engine::Workload*> Workload(std::string_view name) {
  for (const Event& e : kCatalogue) {
    if (e.Name != name) continue;
    if (auto [w, ok] = engine::Lookup(e.Kind); ok) return w;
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

Error PrepareAll(const std::stop_token& stop) { return Prepare(kCatalogue, stop); }

Error Prepare(std::span<const Event> events, const std::stop_token& stop) {
  std::vector<const engine::Workload*> workloads;
  for (const Event& e : events) {
    if (auto w = Workload(e.Name)) workloads.push_back(*w);
  }
  // Memory first, in catalogue order, so that the big table's free-memory
  // check sees the permutation's 256 MiB taken, as in a build one by one;
  // so none is reserved after a reservation that a stop cut short.
  for (const engine::Workload* w : workloads) {
    if (stop.stop_requested()) return CanceledError();
    w->Reserve(stop);
  }
  // Then the long fills side by side: the big table's fill keeps every
  // processor busy while the latency permutation, bound by memory latency,
  // is shuffled on one more thread.
  {
    std::vector<std::jthread> builders;
    for (const engine::Workload* w : workloads) {
      try {
        builders.emplace_back([w, &stop] { w->Prepare(stop); });
      } catch (const std::system_error&) {
        w->Prepare(stop);  // no thread to be had: build it here
      }
    }
  }  // the builders join here
  return ContextError(stop);
}

}  // namespace strelvane::match
