#include "engine/cpu_level.h"

#include <atomic>
#include <cassert>

namespace strelvane::engine {
namespace {

constexpr int kNotForced = -1;

// Written only by ForcedKernelLevel, which tests and benchmarks use between
// runs; atomic so that a worker made on another thread reads it cleanly.
std::atomic<int> forced{kNotForced};

CpuLevel Detected() {
  static const CpuLevel level = [] {
    if (LevelSupported(CpuLevel::v4)) return CpuLevel::v4;
    if (LevelSupported(CpuLevel::v3)) return CpuLevel::v3;
    return CpuLevel::generic;
  }();
  return level;
}

}  // namespace

std::string_view LevelName(CpuLevel level) {
  switch (level) {
    case CpuLevel::v3:
      return "x86-64-v3";
    case CpuLevel::v4:
      return "x86-64-v4";
    case CpuLevel::generic:
      break;
  }
  return "generic";
}

bool LevelSupported(CpuLevel level) {
#if defined(__x86_64__)
  // The compiler's run-time library reads CPUID once, including whether the
  // system saves the AVX and AVX-512 registers.
  switch (level) {
    case CpuLevel::v3:
      return __builtin_cpu_supports("x86-64-v3");
    case CpuLevel::v4:
      return __builtin_cpu_supports("x86-64-v4");
    case CpuLevel::generic:
      break;
  }
  return true;
#else
  return level == CpuLevel::generic;
#endif
}

CpuLevel KernelLevel() {
  const int f = forced.load(std::memory_order_acquire);
  return f == kNotForced ? Detected() : static_cast<CpuLevel>(f);
}

ForcedKernelLevel::ForcedKernelLevel(CpuLevel level) {
  assert(LevelSupported(level) && "a forced level must be one this processor runs");
  previous_ = forced.exchange(static_cast<int>(level), std::memory_order_acq_rel);
}

ForcedKernelLevel::~ForcedKernelLevel() { forced.store(previous_, std::memory_order_release); }

}  // namespace strelvane::engine
