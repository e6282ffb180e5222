/*
 * Formats a solo run's progress as text lines. Update draws an unfinished line and sets drawn_;
 * Done replaces that line with the final figures, and Stopped erases it. Both clear drawn_, so the
 * next output starts on an empty line.
 */
#include "solo_progress.h"

#include <chrono>

#include "base/format.h"
#include "ui/numbers.h"
#include "ui/readout.h"

namespace strelvane::tool {
namespace {

// Back to the start of the line and erase it.
constexpr std::string_view kRedraw = "\r\x1b[K";

std::string runFigures(int run, int runs, uint64_t chunks, Duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // No elapsed time gives a rate of 0 instead of a division by zero; 5000 chunks in 2.5 s give
  // 2000.
  const double rate = seconds > 0 ? static_cast<double>(chunks) / seconds : 0;
  return Sprintf("  run %d/%d  %6.1fs  %s chunks  %s chunks/s", run + 1, runs, seconds, ui::commas(chunks).c_str(),
                 ui::rate(rate).c_str());
}

}  // namespace

void ProgressLine::Event(const match::Event& event, int threads, uint64_t seed) {
  out_ << Sprintf("%-15s %d thread%s  seed 0x%016llx\n", event.Name.c_str(), threads, threads == 1 ? "" : "s",
                  static_cast<unsigned long long>(seed))
       << std::flush;
}

void ProgressLine::Unavailable(const match::Event& event, std::string_view reason) {
  // The length is passed along because a string_view need not end in a null character.
  out_ << Sprintf("%-15s unavailable: %.*s\n", event.Name.c_str(), static_cast<int>(reason.size()), reason.data())
       << std::flush;
}

void ProgressLine::Update(int run, int runs, uint64_t chunks, Duration elapsed) {
  // Returning before drawn_ is set also keeps Done and Stopped from writing an escape when the
  // output is not a terminal.
  if (!terminal_) return;
  out_ << kRedraw << runFigures(run, runs, chunks, elapsed) << std::flush;
  drawn_ = true;
}

void ProgressLine::Done(const engine::RunResult& result, int runs, std::string_view kind) {
  if (drawn_) out_ << kRedraw;
  drawn_ = false;
  std::string line = runFigures(result.Run, runs, result.Chunks, result.Elapsed);
  if (std::string units = ui::rateReadout(kind, result.Rate); !units.empty()) line += "  " + units;
  out_ << line << "\n" << std::flush;
}

void ProgressLine::Stopped() {
  if (drawn_) out_ << kRedraw << std::flush;
  drawn_ = false;
}

}  // namespace strelvane::tool
