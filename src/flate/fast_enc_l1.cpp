/*
 * Greedy search of one window for repeated bytes. encode first keeps cur in range, appends the
 * window to the history, then alternates a search loop with a loop that emits matches lying back
 * to back. Table entries hold a history position plus cur, so entries from before a reset give a
 * position far below zero and fail the distance test before any byte is read there.
 */
#include "flate/fast_enc_l1.h"

namespace strelvane::flate {

void fastEncL1::protectCur() {
  while (cur >= kBufferReset) {
    if (histLen == 0) {
      table_.fill(tableEntry{});
      cur = kMaxMatchOffset;
      break;
    }
    // With histLen 100,000, entries at positions up to 67,232 are zeroed as too far back; one at
    // 70,000 becomes 102,768, still 70,000 above the new cur.
    const int32_t minOff = cur + histLen - kMaxMatchOffset;
    for (tableEntry& e : table_) {
      e.offset = e.offset <= minOff ? 0 : e.offset - cur + kMaxMatchOffset;
    }
    cur = kMaxMatchOffset;
  }
}

void fastEncL1::encode(tokens* dst, std::span<const uint8_t> src) {
  protectCur();
  int32_t s = addBlock(src);
  if (static_cast<int32_t>(src.size()) < kMinNonLiteralBlockSize) return;

  const uint8_t* h = hist.get();
  tableEntry* table = table_.data();
  const int32_t c = cur;
  const int32_t len = histLen;
  int32_t nextEmit = s;
  const int32_t sLimit = len - kInputMargin;
  uint64_t cv = load64(h, s);

  auto emitLiterals = [&](int32_t from, int32_t to) { dst->AddLiterals(h + from, to - from); };

  for (;;) {
    int32_t t = 0;
    int32_t nextS = 0;
    // Search for a match of at least 4 bytes.
    for (;;) {
      uint32_t nextHash = hash5(cv);
      const int32_t candidate = table[nextHash].offset;
      // After 320 unmatched bytes the step is 2 + 10 = 12.
      nextS = s + 2 + ((s - nextEmit) >> 5);
      if (nextS > sLimit) goto emitRemainder;
      uint64_t now = load64(h, nextS);
      table[nextHash].offset = s + c;
      nextHash = hash5(now);
      t = candidate - c;
      if (s - t < kMaxMatchOffset && static_cast<uint32_t>(cv) == load32(h, t)) {
        table[nextHash].offset = nextS + c;
        break;
      }
      // One more try right away, one byte further.
      cv = now;
      s = nextS;
      ++nextS;
      const int32_t candidate2 = table[nextHash].offset;
      now >>= 8;
      table[nextHash].offset = s + c;
      t = candidate2 - c;
      if (s - t < kMaxMatchOffset && static_cast<uint32_t>(cv) == load32(h, t)) {
        table[nextHash].offset = nextS + c;
        break;
      }
      cv = now;
      s = nextS;
    }

    // A match at (s, t): emit it and check right behind it for the next one.
    for (;;) {
      int32_t l = 4 + matchLenLong(s + 4, t + 4);
      while (t > 0 && s > nextEmit && h[t - 1] == h[s - 1]) {
        --s;
        --t;
        ++l;
      }
      emitLiterals(nextEmit, s);
      dst->AddMatchLong(l, static_cast<uint32_t>(s - t - 1));
      s += l;
      nextEmit = s;
      // nextS is already in the table; a lookup at or before it could return a position that is
      // not behind s.
      if (nextS >= s) s = nextS + 1;
      if (s >= sLimit) {
        if (s + l + 8 < len) table[hash5(load64(h, s))].offset = s + c;
        goto emitRemainder;
      }
      // One load serves three positions: s - 2, s after 16 bits of shift, and s + 1 after 8 more,
      // which leaves the 5 bytes hash5 needs.
      uint64_t x = load64(h, s - 2);
      table[hash5(x)].offset = s - 2 + c;
      x >>= 16;
      const uint32_t hh = hash5(x);
      const int32_t candidate = table[hh].offset;
      table[hh].offset = s + c;
      t = candidate - c;
      if (s - t > kMaxMatchOffset || static_cast<uint32_t>(x) != load32(h, t)) {
        cv = x >> 8;
        ++s;
        break;
      }
    }
  }

emitRemainder:
  if (nextEmit < len) {
    if (dst->n == 0) return;  // nothing matched: the window is stored
    emitLiterals(nextEmit, len);
  }
}

}  // namespace strelvane::flate
