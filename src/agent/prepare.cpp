#include "agent/prepare.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/cancel.h"
#include "engine/big_table.h"
#include "engine/stoppable_once.h"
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

Error Prepare(const std::stop_token& stop) {
  static engine::stoppableOnce once;
  const bool done = once.run(stop, [&stop] {
    installPlacement();
    return !match::PrepareAll(stop);
  });
  return done ? Error() : CanceledError();
}

void Prepare(std::span<const match::Event> events) {
  installPlacement();
  match::Prepare(events);
}

}  // namespace strelvane::agent
