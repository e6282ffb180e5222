/*
 * Decodes raw deflate streams with libraries independent of the writer under test. One function
 * checks a whole stream with libdeflate and returns its bytes, the other walks the stream with
 * zlib and collects the three header bits of its blocks.
 */
#include "stream_check.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>

namespace strelvane::flate::testing {

std::optional<std::vector<uint8_t>> Inflate(std::span<const uint8_t> stream, size_t expectedSize) {
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(libdeflate_alloc_decompressor(),
                                                                                 libdeflate_free_decompressor);
  // The spare byte lets a stream that decodes to one byte too many show up as a wrong length;
  // longer ones fail for lack of space.
  std::vector<uint8_t> out(expectedSize + 1);
  size_t inUsed = 0;
  size_t outLen = 0;
  const libdeflate_result r =
      libdeflate_deflate_decompress_ex(d.get(), stream.data(), stream.size(), out.data(), out.size(), &inUsed, &outLen);
  // Bytes left over after the final block also count as a failure.
  if (r != LIBDEFLATE_SUCCESS || outLen != expectedSize || inUsed != stream.size()) return std::nullopt;
  out.resize(outLen);
  return out;
}

std::vector<int> BlockHeaders(std::span<const uint8_t> stream, size_t expectedSize) {
  std::vector<int> headers;
  auto headerAt = [&](size_t bit) {
    int v = 0;
    // Bits are taken lowest first, so a stream starting with byte 0x03 gives 3: final flag 1,
    // block type 1.
    for (int i = 0; i < 3; ++i, ++bit) v |= ((stream[bit / 8] >> (bit % 8)) & 1) << i;
    headers.push_back(v);
  };
  z_stream z{};
  // Negative window bits select raw deflate, without zlib header or checksum.
  if (inflateInit2(&z, -15) != Z_OK) return headers;
  std::vector<uint8_t> out(expectedSize + 64);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (!stream.empty()) headerAt(0);
  size_t lastBit = 0;
  for (;;) {
    const int r = inflate(&z, Z_BLOCK);
    if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR)) break;
    // Stopped at the end of a block: the next header starts right after
    // the bits consumed so far.
    if ((z.data_type & 128) != 0 && (z.data_type & 64) == 0) {
      // The low three bits of data_type count the unused bits of the last byte read.
      const size_t bit = z.total_in * 8 - (z.data_type & 7);
      if (bit / 8 >= stream.size()) break;
      if (bit != lastBit) headerAt(bit);
      lastBit = bit;
    }
    // No further progress is possible, so another call would loop forever.
    if (r == Z_BUF_ERROR) break;
  }
  inflateEnd(&z);
  return headers;
}

}  // namespace strelvane::flate::testing
