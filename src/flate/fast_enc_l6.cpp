/*
 * Searches one window for matches, weighing several candidates before it emits one. At each
 * position encode asks the 7-byte table first and the 4-byte table second. The chosen match is
 * measured, compared with one aligned on its end, extended backwards and emitted, and the
 * positions it covers are indexed. Table entries are history positions plus cur, so protectCur
 * must run before addBlock and before c is copied.
 */
#include "flate/fast_enc_l6.h"

namespace strelvane::flate {

void fastEncL6::protectCur() {
  while (cur >= kBufferReset) {
    if (histLen == 0) {
      table_.fill(tableEntry{});
      bTable_.fill(tableEntryPrev{});
      cur = kMaxMatchOffset;
      break;
    }
    const int32_t minOff = cur + histLen - kMaxMatchOffset;
    auto move = [&](int32_t v) { return v <= minOff ? 0 : v - cur + kMaxMatchOffset; };
    for (tableEntry& e : table_) e.offset = move(e.offset);
    for (tableEntryPrev& e : bTable_) {
      // prev is older than cur, so it is out of reach whenever cur is.
      if (e.cur.offset <= minOff) {
        e.cur.offset = 0;
        e.prev.offset = 0;
      } else {
        e.cur.offset = move(e.cur.offset);
        e.prev.offset = move(e.prev.offset);
      }
    }
    cur = kMaxMatchOffset;
  }
}

void fastEncL6::encode(tokens* dst, std::span<const uint8_t> src) {
  protectCur();
  int32_t s = addBlock(src);
  if (static_cast<int32_t>(src.size()) < kMinNonLiteralBlockSize) return;

  const uint8_t* h = hist.get();
  tableEntry* table = table_.data();
  tableEntryPrev* bTable = bTable_.data();
  const int32_t c = cur;
  const int32_t len = histLen;
  int32_t nextEmit = s;
  const int32_t sLimit = len - kInputMargin;
  uint64_t cv = load64(h, s);
  int32_t repeat = 1;
  int32_t nextS = s;

  auto insertLong = [&](uint32_t slot, int32_t p) {
    tableEntryPrev& e = bTable[slot];
    e.prev = e.cur;
    e.cur.offset = p + c;
  };
  auto emitLiterals = [&](int32_t from, int32_t to) { dst->AddLiterals(h + from, to - from); };

  for (;;) {
    int32_t t = 0;
    int32_t l = 0;  // 0: not measured yet
    for (;;) {
      const uint32_t nextHashS = hash4(cv);
      const uint32_t nextHashL = hash7(cv);
      s = nextS;
      // Steps by one for the first 128 unmatched bytes, then wider: 300 unmatched bytes give a
      // step of 3.
      nextS = s + 1 + ((s - nextEmit) >> 7);
      if (nextS > sLimit) goto emitRemainder;
      const int32_t sCandidate = table[nextHashS].offset;
      // A copy, because insertLong below shifts the slot's entries.
      tableEntryPrev lCandidate = bTable[nextHashL];
      const uint64_t next = load64(h, nextS);
      table[nextHashS].offset = s + c;
      insertLong(nextHashL, s);
      const uint32_t nextHashS2 = hash4(next);
      const uint32_t nextHashL2 = hash7(next);
      auto storeNext = [&] {
        table[nextHashS2].offset = nextS + c;
        insertLong(nextHashL2, nextS);
      };

      t = lCandidate.cur.offset - c;
      if (s - t < kMaxMatchOffset) {
        if (static_cast<uint32_t>(cv) == load32(h, t)) {
          storeNext();
          const int32_t t2 = lCandidate.prev.offset - c;
          // Both positions share the first 4 bytes with s, so both are measured; on a tie the
          // nearer one stays.
          if (s - t2 < kMaxMatchOffset && static_cast<uint32_t>(cv) == load32(h, t2)) {
            l = 4 + matchLenLimited(s + 4, t + 4);
            const int32_t l2 = 4 + matchLenLimited(s + 4, t2 + 4);
            if (l2 > l) {
              t = t2;
              l = l2;
            }
          }
          break;
        }
        t = lCandidate.prev.offset - c;
        if (s - t < kMaxMatchOffset && static_cast<uint32_t>(cv) == load32(h, t)) {
          storeNext();
          break;
        }
      }

      t = sCandidate - c;
      if (s - t < kMaxMatchOffset && static_cast<uint32_t>(cv) == load32(h, t)) {
        l = 4 + matchLenLimited(s + 4, t + 4);
        // Read before storeNext puts nextS itself into the slot, which would give distance 0.
        lCandidate = bTable[nextHashL2];
        storeNext();

        // The distance of the previous match, one byte on.
        int32_t t2 = s - repeat + 1;
        // cv >> 8 holds the bytes at s + 1, so this tests a match starting there at the last
        // distance; with repeat still 1 it detects a run of one byte.
        if (load32(h, t2) == static_cast<uint32_t>(cv >> 8)) {
          const int32_t ml = 4 + matchLenLimited(s + 5, t2 + 4);
          if (ml > l) {
            t = t2;
            l = ml;
            s += 1;
            break;
          }
        }
        // The long-table candidates of the next position.
        t2 = lCandidate.cur.offset - c;
        if (nextS - t2 < kMaxMatchOffset) {
          if (load32(h, t2) == static_cast<uint32_t>(next)) {
            const int32_t ml = 4 + matchLenLimited(nextS + 4, t2 + 4);
            if (ml > l) {
              t = t2;
              s = nextS;
              l = ml;
            }
          }
          t2 = lCandidate.prev.offset - c;
          if (nextS - t2 < kMaxMatchOffset && load32(h, t2) == static_cast<uint32_t>(next)) {
            const int32_t ml = 4 + matchLenLimited(nextS + 4, t2 + 4);
            if (ml > l) {
              t = t2;
              s = nextS;
              l = ml;
            }
          }
        }
        break;
      }
      cv = next;
    }

    // Zero means a lone candidate, measured here without a cap; 258 means the cap of 4 + 254 was
    // hit, so counting goes on from there.
    if (l == 0) {
      l = 4 + matchLenLong(s + 4, t + 4);
    } else if (l == kMaxMatchLength) {
      l += matchLenLong(s + l, t + l);
    }

    // A longer match may start just after this one's start: look it up by
    // the bytes at its end.
    if (s + l < sLimit) {
      const tableEntryPrev& e = bTable[hash7(load64(h, s + l))];
      const int32_t s2 = s + 2;
      // Lines the entry up with the match's end: for s = 1000, l = 10 and an entry at 500, t2 is
      // 492, and both 1010 - 500 and 1002 - 492 give distance 510.
      int32_t t2 = e.cur.offset - c - l + 2;
      if (s2 - t2 < kMaxMatchOffset) {
        if (s2 - t2 > 0 && t2 >= 0) {
          const int32_t l2 = matchLenLong(s2, t2);
          if (l2 > l) {
            t = t2;
            l = l2;
            s = s2;
          }
        }
        t2 = e.prev.offset - c - l + 2;
        if (s2 - t2 < kMaxMatchOffset && s2 - t2 > 0 && t2 >= 0) {
          const int32_t l2 = matchLenLong(s2, t2);
          if (l2 > l) {
            t = t2;
            l = l2;
            s = s2;
          }
        }
      }
    }

    // Also wins back the two bytes skipped by s2 when they match.
    while (t > 0 && s > nextEmit && h[t - 1] == h[s - 1]) {
      --s;
      --t;
      ++l;
    }
    emitLiterals(nextEmit, s);
    dst->AddMatchLong(l, static_cast<uint32_t>(s - t - 1));
    repeat = s - t;
    s += l;
    nextEmit = s;
    // nextS is already in both tables, and looking up a position at or before it could return one
    // that is not behind s.
    if (nextS >= s) s = nextS + 1;

    if (s >= sLimit) {
      // Too near the end to search, but later windows can still match these positions.
      for (int32_t i = nextS + 1; i < len - 8; i += 2) {
        const uint64_t u = load64(h, i);
        table[hash4(u)].offset = i + c;
        insertLong(hash7(u), i);
      }
      goto emitRemainder;
    }
    // Index the positions the match covered, two at a time.
    for (int32_t i = nextS + 1; i < s - 1; i += 2) {
      const uint64_t u = load64(h, i);
      table[hash4(u)].offset = i + c;
      insertLong(hash7(u), i);
      insertLong(hash7(u >> 8), i + 1);
    }
    cv = load64(h, s);
    nextS = s;
  }

emitRemainder:
  if (nextEmit < len) {
    if (dst->n == 0) return;  // nothing matched: the window is stored
    emitLiterals(nextEmit, len);
  }
}

}  // namespace strelvane::flate
