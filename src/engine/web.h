// The web server workload: 240 synthetic requests per chunk, each parsed,
// routed, rendered to HTML, compressed at level 1 when accepted and large
// enough, and folded into the chunk value through the CRC-32 of its response.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workload.h"
#include "flate/writer.h"

namespace strelvane::engine {

inline constexpr int kWebRequests = 240;
inline constexpr size_t kCompressAbove = 1024;

class WebWorkload final : public Workload {
 public:
  uint64_t ChunkParam(const Hash& runSeed, uint64_t index) const override;
  std::string Name() const override { return "web/v1"; }
  std::unique_ptr<Worker> NewWorker() const override;

 private:
  // Builds the web tables and the word list (milliseconds: no stop is
  // awaited).
  void prepareTables(const std::stop_token&) const override;
};

// Replaces `body` by its level-1 DEFLATE stream when `acceptEncoding`
// contains "deflate" and the body is longer than 1024 bytes; true when it
// did. `fw` is reset to write into `out`.
bool compressBody(std::string& body, std::string_view acceptEncoding, flate::Writer& fw, std::vector<uint8_t>& out);

}  // namespace strelvane::engine
