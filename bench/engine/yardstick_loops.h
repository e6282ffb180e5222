// The yardstick loops: the bandwidth fold and the random-read pair loop as
// plain C, compiled for the processor that runs the comparison (see
// CMakeLists.txt). They compute the same chunk values as the workloads, from
// a table laid out like the big table.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The bandwidth chunk with parameter a over the 2^27 entries of t.
uint64_t yardstick_membw_fold(const uint64_t* t, uint64_t a);
// The random-read chunk with parameter a, two independent reads at a time.
uint64_t yardstick_bigmem_pair(const uint64_t* t, uint64_t a);
// The compiler's description of the target the loops were built for.
const char* yardstick_target(void);

#ifdef __cplusplus
}
#endif
