/*
 * Converts chunk counts and chunk rates into each workload's own units by multiplying with a fixed
 * amount of work per chunk. readout words the total and, for several kinds, appends the text of
 * rateReadout, so both use one conversion. Each picks the units by comparing the kind string and
 * gives an empty text for one it does not know.
 */
#include "ui/readout.h"

#include "ui/lang.h"
#include "ui/numbers.h"

namespace strelvane::ui {
namespace {

// Work per chunk of each workload.
constexpr double kRequestsPerChunk = 240;
constexpr double kBytesPerBlock = 8388608;    // hash and membw: 8 MiB
constexpr double kNumbersPerChunk = 8388608;  // prime: one sieve segment
constexpr double kReadsPerChunk = 32768;      // bigmem reads, memlat hops
constexpr double kCompressBytes = 262144;     // 256 KiB
// Nanoseconds per hop: up to 999999.9.
constexpr int kNanosecondsWidth = 8;

}  // namespace

std::string rateReadout(std::string_view kind, double rate) {
  if (kind == "web") return txf("%s req/s", "%s 件/s", si(kRequestsPerChunk * rate).c_str());
  if (kind == "hash" || kind == "membw") return bytesText(kBytesPerBlock * rate) + "/s";
  if (kind == "compress") return bytesText(kCompressBytes * rate) + "/s";
  if (kind == "prime") return txf("%s numbers/s", "%s 個/s", si(kNumbersPerChunk * rate).c_str());
  if (kind == "bigmem") return txf("%s reads/s", "%s 回/s", si(kReadsPerChunk * rate).c_str());
  // A zero rate would divide by zero below, so it falls through to the empty text.
  if (kind == "memlat" && rate > 0) {
    // Time per hop is the inverse of the hop rate: 305.2 chunks a second are about 10.0M hops, so
    // 1e9 / 10.0M gives 100.0 ns.
    const std::string ns = fixed(1e9 / (kReadsPerChunk * rate), 1, kNanosecondsWidth);
    return txf("%s ns/hop", "1歩 %s ns", ns.c_str());
  }
  return "";
}

std::string readout(std::string_view kind, uint64_t chunks, double rate) {
  const auto n = static_cast<double>(chunks);
  if (kind == "web") {
    return txf("%s requests", "%s 件さばいた", si(kRequestsPerChunk * n).c_str()) + "  " +
           rateReadout(kind, rate);
  }
  if (kind == "hash") {
    return txf("%s hashed", "%s ハッシュ", bytesText(kBytesPerBlock * n).c_str()) + "  " +
           rateReadout(kind, rate);
  }
  if (kind == "membw") {
    return txf("%s read", "%s 読んだ", bytesText(kBytesPerBlock * n).c_str()) + "  " +
           rateReadout(kind, rate);
  }
  // The sieve shows its total alone; the rate is not used for this kind.
  if (kind == "prime") {
    return txf("%s numbers sieved", "%s 個の数をふるった", si(kNumbersPerChunk * n).c_str());
  }
  if (kind == "bigmem") {
    // The lane names the reads once, so its rate is the count alone.
    return txf("%s random reads  %s/s", "%s 回ランダムに読んだ  %s 回/s", si(kReadsPerChunk * n).c_str(),
               si(kReadsPerChunk * rate).c_str());
  }
  if (kind == "memlat") {
    std::string text = txf("%s hops", "%s 歩", si(kReadsPerChunk * n).c_str());
    // Skipping the rate at 0 also drops the two separating spaces, which would otherwise trail the
    // hop count.
    if (rate > 0) text += "  " + rateReadout(kind, rate);
    return text;
  }
  if (kind == "compress") {
    return txf("%s in", "入力 %s", bytesText(kCompressBytes * n).c_str()) + "  " + rateReadout(kind, rate);
  }
  return "";
}

}  // namespace strelvane::ui
