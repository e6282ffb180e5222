// The loops of the shared yardstick program, unchanged: SplitMix64 draws, the
// two-accumulator fold over a wrapping 8 MiB stretch, and the pair loop.
// Everything but the three entry points has internal linkage, so nothing
// built for this processor can stand in for a symbol of the engine.
#include "yardstick_loops.h"

#define N (1ull << 27)
#define MASK (N - 1)

static inline uint64_t sm_next(uint64_t *s) {
  uint64_t z = (*s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

static inline void fold(const uint64_t *p, uint64_t n, uint64_t c1, uint64_t c2, uint64_t *e, uint64_t *o) {
  uint64_t a = *e, b = *o, i = 0;
  for (; i + 2 <= n; i += 2) {
    uint64_t v0 = p[i], v1 = p[i + 1];
    a += (c1 ^ v0) * (c2 ^ v0);
    b += (c1 ^ v1) * (c2 ^ v1);
  }
  for (; i < n; i++) a += (c1 ^ p[i]) * (c2 ^ p[i]);
  *e = a;
  *o = b;
}

uint64_t yardstick_membw_fold(const uint64_t *t, uint64_t a) {
  uint64_t s = a, c1 = sm_next(&s), c2 = sm_next(&s), e = 0, o = 0;
  uint64_t base = a & MASK, len = 1ull << 20, n1 = N - base < len ? N - base : len;
  fold(t + base, n1, c1, c2, &e, &o);
  fold(t, len - n1, c1, c2, &e, &o);
  return e + o;
}

uint64_t yardstick_bigmem_pair(const uint64_t *t, uint64_t a) {
  uint64_t s = a, E = 0, O = 0;
  for (uint64_t k = 0; k < 32768; k += 2) {
    uint64_t i0 = sm_next(&s) & MASK, i1 = sm_next(&s) & MASK;
    uint64_t v0 = t[i0], v1 = t[i1];
    E += k ^ v0;
    O += (k + 1) ^ v1;
  }
  return 3 * E + O;
}

const char *yardstick_target(void) { return YARDSTICK_TARGET; }
