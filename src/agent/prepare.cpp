#include "agent/prepare.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "engine/big_table.h"
#include "sys/sysinfo.h"

namespace strelvane::agent {
namespace {

void installPlacement() {
  static std::once_flag once;
  std::call_once(once, [] {
    engine::Placement placement;
    // One node: one copy of the big table, so that a machine with several
    // memory nodes spends 1 GiB on it like every other.
    placement.Nodes = 1;
    placement.Alloc = [](size_t count, int node) -> strelvane::Result<std::shared_ptr<uint64_t[]>> {
      auto values = sys::AllocNode(node, static_cast<int>(count));
      if (!values) return Fail(values.error());
      auto table = std::shared_ptr<uint64_t[]>(new uint64_t[count]);
      std::copy(values->begin(), values->end(), table.get());
      return table;
    };
    placement.Node = [] { return sys::CurrentNode(); };
    placement.Available = [] { return sys::MemAvailable(); };
    engine::SetPlacement(std::move(placement));
  });
}

}  // namespace

void Prepare() {
  static std::once_flag once;
  std::call_once(once, [] {
    installPlacement();
    match::PrepareAll();
  });
}

void Prepare(std::span<const match::Event> events) {
  installPlacement();
  match::Prepare(events);
}

}  // namespace strelvane::agent
