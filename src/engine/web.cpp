/*
 * Turns a chunk parameter into one 64-bit value by building, parsing, routing and rendering
 * synthetic requests in turn, and folding each finished response into a running hash. Each worker
 * owns its compressor and output buffer and reuses them across requests, while the route tables
 * and word list are shared and only read. Preparing the tables beforehand keeps their construction
 * out of the first worker's constructor.
 */
#include "engine/web.h"

#include <libdeflate.h>

#include <charconv>

#include "engine/chain.h"
#include "engine/web_render.h"
#include "engine/web_request.h"
#include "engine/web_tables.h"

namespace strelvane::engine {
namespace {

constexpr uint64_t kFnvOffset = 0xCBF29CE484222325;
constexpr uint64_t kFnvPrime = 0x100000001B3;

class webWorker final : public ChunkWorker<WebWorkload, webWorker> {
 public:
  webWorker()
      : tables_(SharedWebTables()), words_(SharedWordList()), fw_(flate::Writer::New(&out_, 1).value()) {}

  uint64_t Compute(uint64_t a) override {
    uint64_t hv = kFnvOffset;
    for (int f = 0; f < kWebRequests; ++f) {
      std::string request;
      request.reserve(512);
      buildRequest(request, a, f, tables_, words_);
      const parsedRequest req = parseRequest(request);
      const routedRequest rt = routeRequest(req, tables_);

      std::string body;
      body.reserve(2048);
      renderBody(body, req, rt, words_);
      const std::string_view* ae = req.header("accept-encoding");
      // Compression comes before the headers, since Content-Length must count the bytes actually
      // sent.
      const bool compressed = compressBody(body, ae != nullptr ? *ae : std::string_view{}, *fw_, out_);

      std::string response;
      response.reserve(body.size() + 160);
      char num[24];
      response += "HTTP/1.1 ";
      response.append(num, std::to_chars(num, num + sizeof num, rt.status).ptr);
      response += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
      response.append(num, std::to_chars(num, num + sizeof num, body.size()).ptr);
      if (compressed) response += "\r\nContent-Encoding: deflate";
      response += "\r\n\r\n";
      response += body;

      const uint32_t crc = libdeflate_crc32(0, response.data(), response.size());
      // The checksum enters the low 32 bits before the multiply and the length the high 32 bits
      // after it, so a 1500-byte response XORs in 1500 << 32. Each step starts from the last,
      // which makes request order count.
      hv = ((hv ^ crc) * kFnvPrime) ^ (static_cast<uint64_t>(response.size()) << 32);
    }
    return hv;
  }

 private:
  const webTables& tables_;
  const WordList& words_;
  // Declared before fw_, whose initialiser takes its address.
  std::vector<uint8_t> out_;
  std::unique_ptr<flate::Writer> fw_;
};

}  // namespace

bool compressBody(std::string& body, std::string_view acceptEncoding, flate::Writer& fw, std::vector<uint8_t>& out) {
  // A body of exactly 1024 bytes stays plain.
  if (acceptEncoding.find("deflate") == std::string_view::npos || body.size() <= kCompressAbove) return false;
  out.clear();
  fw.Reset(&out);
  // Writing into memory cannot fail.
  (void)fw.Write({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
  (void)fw.Close();
  body.assign(reinterpret_cast<const char*>(out.data()), out.size());
  return true;
}

uint64_t WebWorkload::ChunkParam(const Hash& runSeed, uint64_t index) const { return chunkHashWord(runSeed, index); }

std::unique_ptr<Worker> WebWorkload::NewWorker() const { return std::make_unique<webWorker>(); }

void WebWorkload::prepareTables(const std::stop_token&) const { SharedWebTables(); }

}  // namespace strelvane::engine
