// The instruction-set level the hot kernels run at. A kernel exists in up to
// three builds of the same loop: generic x86-64 (what every build ships and
// the only one on other processors), x86-64-v3 (AVX2, BMI2, FMA) and
// x86-64-v4 (AVX-512). The level is read once from CPUID; a worker picks its
// kernels when it is made, so a chunk pays no dispatch of its own. Every
// build computes exactly the same chunk values.
#pragma once

#include <string_view>

namespace strelvane::engine {

enum class CpuLevel { generic, v3, v4 };

inline constexpr CpuLevel kCpuLevels[] = {CpuLevel::generic, CpuLevel::v3, CpuLevel::v4};

// "generic", "x86-64-v3", "x86-64-v4" (the last two as the compiler names them).
std::string_view LevelName(CpuLevel level);

// Whether this processor runs code built for `level` (generic always).
bool LevelSupported(CpuLevel level);

// The level new workers use: the highest one this processor supports, unless
// a ForcedKernelLevel is in force.
CpuLevel KernelLevel();

// Test and benchmark hook: while alive, KernelLevel() answers `level`, so that
// the builds the processor would not choose can be run and checked. Only a
// supported level may be forced; workers made meanwhile keep their kernels.
class ForcedKernelLevel {
 public:
  explicit ForcedKernelLevel(CpuLevel level);
  ~ForcedKernelLevel();
  ForcedKernelLevel(const ForcedKernelLevel&) = delete;
  ForcedKernelLevel& operator=(const ForcedKernelLevel&) = delete;

 private:
  int previous_;
};

}  // namespace strelvane::engine

// Function attributes that build one function for a level. They name the
// instruction sets rather than "arch=", because GCC inlines the generic
// helpers (SplitMix64, the table constants) only into callers of the same
// arch; the tuning stays generic.
#if defined(__x86_64__)
#define STRELVANE_TARGET_V3 \
  __attribute__((target("popcnt,sse4.2,ssse3,cx16,sahf,avx,avx2,bmi,bmi2,f16c,fma,lzcnt,movbe,xsave")))
#define STRELVANE_TARGET_V4                                                                        \
  __attribute__((                                                                                  \
      target("popcnt,sse4.2,ssse3,cx16,sahf,avx,avx2,bmi,bmi2,f16c,fma,lzcnt,movbe,xsave,avx512f," \
             "avx512bw,avx512cd,avx512dq,avx512vl")))
#endif
