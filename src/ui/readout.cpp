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

}  // namespace

std::string readout(std::string_view kind, uint64_t chunks, double rate) {
  const auto n = static_cast<double>(chunks);
  if (kind == "web") {
    return txf("%s requests  %s req/s", "%s 件さばいた  %s 件/s", si(kRequestsPerChunk * n).c_str(),
               si(kRequestsPerChunk * rate).c_str());
  }
  if (kind == "hash") {
    return txf("%s hashed  %s/s", "%s ハッシュ  %s/s", bytesText(kBytesPerBlock * n).c_str(),
               bytesText(kBytesPerBlock * rate).c_str());
  }
  if (kind == "membw") {
    return txf("%s read  %s/s", "%s 読んだ  %s/s", bytesText(kBytesPerBlock * n).c_str(),
               bytesText(kBytesPerBlock * rate).c_str());
  }
  if (kind == "prime") {
    return txf("%s numbers sieved", "%s 個の数をふるった", si(kNumbersPerChunk * n).c_str());
  }
  if (kind == "bigmem") {
    return txf("%s random reads  %s/s", "%s 回ランダムに読んだ  %s 回/s", si(kReadsPerChunk * n).c_str(),
               si(kReadsPerChunk * rate).c_str());
  }
  if (kind == "memlat") {
    std::string text = txf("%s hops", "%s 歩", si(kReadsPerChunk * n).c_str());
    if (rate > 0) text += txf("  %.1f ns/hop", "  1歩 %.1f ns", 1e9 / (kReadsPerChunk * rate));
    return text;
  }
  if (kind == "compress") {
    return txf("%s in  %s/s", "入力 %s  %s/s", bytesText(kCompressBytes * n).c_str(),
               bytesText(kCompressBytes * rate).c_str());
  }
  return "";
}

}  // namespace strelvane::ui
