/*
 * Gathers input into one window and turns each window into a block. write runs deflateFast once
 * the window is full and more input follows; the match finder then fills tokens_, and their number
 * decides between a stored, a literal-only and a token block. close sets sync_ to drain the last
 * window, ends the stream and leaves kClosedWriter in err_, so reset must come before further
 * writes.
 */
#include "flate/compressor.h"

#include <algorithm>
#include <cstring>

#include "flate/fast_enc_l1.h"
#include "flate/fast_enc_l6.h"

namespace strelvane::flate {

const ErrorKind kClosedWriter{"flate: closed writer"};

namespace {

constexpr int32_t kSmallWindow = 128;  // below this the finder is not run
constexpr int32_t kStoreAtMost = 32;   // and up to this the bytes are stored

}  // namespace

compressor::compressor(std::vector<uint8_t>* w, int level)
    : level_(level), w_(w), window_(new uint8_t[kMaxStoreBlockSize]), tokens_(std::make_unique<tokens>()) {
  // Charges a new Huffman table 1/128 extra: an estimate of 12,800 bits counts as 12,900.
  w_.logNewTablePenalty = 7;
  if (level == 1) {
    auto f = std::make_unique<fastEncL1>();
    gen_ = f.get();
    fast_ = std::move(f);
  } else {
    auto f = std::make_unique<fastEncL6>();
    gen_ = f.get();
    fast_ = std::move(f);
  }
}

void compressor::fillBlock(std::span<const uint8_t>* p) {
  const size_t n = std::min(p->size(), static_cast<size_t>(kMaxStoreBlockSize - windowEnd_));
  std::memcpy(window_.get() + windowEnd_, p->data(), n);
  windowEnd_ += static_cast<int32_t>(n);
  *p = p->subspan(n);
}

void compressor::writeStoredBlock(std::span<const uint8_t> buf) {
  w_.writeStoredHeader(static_cast<int>(buf.size()), false);
  w_.writeBytes(buf);
}

void compressor::deflateFast() {
  const std::span<const uint8_t> window(window_.get(), static_cast<size_t>(windowEnd_));
  if (windowEnd_ < kMaxStoreBlockSize) {
    if (!sync_) return;
    if (windowEnd_ < kSmallWindow) {
      if (windowEnd_ == 0) return;
      if (windowEnd_ <= kStoreAtMost) {
        writeStoredBlock(window);
      } else {
        w_.writeBlockHuff(false, window, true);
      }
      tokens_->Reset();
      windowEnd_ = 0;
      // These bytes never reached the finder's history, so distances across them would be wrong;
      // the history is dropped.
      fast_->reset();
      return;
    }
  }

  fast_->encode(tokens_.get(), window);
  const int n = tokens_->size();
  if (n == 0) {
    writeStoredBlock(window);
  } else if (n > windowEnd_ - (windowEnd_ >> 4)) {
    // Matches removed less than 1/16 of the input: literals only.
    w_.writeBlockHuff(false, window, sync_);
  } else {
    w_.writeBlockDynamic(tokens_.get(), false, window, sync_);
  }
  err_ = w_.err;
  tokens_->Reset();
  windowEnd_ = 0;
}

Result<size_t> compressor::write(std::span<const uint8_t> p) {
  if (err_) return Fail(err_);
  const size_t total = p.size();
  while (!p.empty()) {
    // A full window waits for the next bytes or for close: 70,000 bytes written into an empty
    // window compress 65,535 and leave 4,465.
    if (windowEnd_ == kMaxStoreBlockSize || sync_) deflateFast();
    fillBlock(&p);
    if (err_) return Fail(err_);
  }
  return total;
}

Error compressor::close() {
  // Closing twice succeeds, while any other earlier error is returned again.
  if (err_.Is(kClosedWriter)) return {};
  if (err_) return err_;
  sync_ = true;
  deflateFast();
  if (err_) return err_;
  w_.writeStoredHeader(0, true);
  w_.flush();
  if (w_.err) return w_.err;
  err_ = Error(kClosedWriter, "flate: closed writer");
  w_.reset(nullptr);
  return {};
}

void compressor::reset(std::vector<uint8_t>* w) {
  w_.reset(w);
  sync_ = false;
  err_ = Error();
  windowEnd_ = 0;
  fast_->reset();
  tokens_->Reset();
}

// Loads b into the finder's history without output: the tokens are thrown away, and bytes before
// the last 32,768 are skipped as out of reach of any distance.
void compressor::fillWindow(std::span<const uint8_t> b) {
  if (b.size() > static_cast<size_t>(kMaxMatchOffset)) b = b.subspan(b.size() - kMaxMatchOffset);
  fast_->encode(tokens_.get(), b);
  tokens_->Reset();
}

}  // namespace strelvane::flate
