/*
 * Builds a Msg from JSON text while nlohmann's SAX parser is still running, through a handler that
 * it calls token by token. A key callback turns the key into a slot, and the value callback that
 * follows takes the slot with Next() and stores into the newest run or reading. The stack holds
 * the open containers being read, while a depth counter stands in for it below an unwanted key. A
 * callback that returns false stops the parse, and DecodeResult turns the recorded text into the
 * caller's error. The handler starts empty and is never reset, so one instance serves one message.
 */
#include "proto/result_reader.h"

#include <limits>
#include <utility>
#include <nlohmann/json.hpp>
#include <vector>

namespace strelvane::proto {
namespace {

using json = nlohmann::json;

// What the next value is read into.
enum class Slot {
  kSkip,
  kEnvelope,
  kType,
  kResult,
  kEvent,
  kRuns,
  kRun,
  kWorkload,
  kSeed,
  kRunIndex,
  kThreads,
  kDuration,
  kElapsed,
  kChunks,
  kRate,
  kFinalHash,
  kValues,
  kValue,
  kTelemetry,
  kReading,
  kAt,
  kCpu,
  kTemp,
  kClock,
};

// The containers being read: objects look up their keys, arrays give the
// slot of their elements.
struct Frame {
  // Inside "runs" the array's frame is {kRun, true}; each run object opened there pushes {kRun,
  // false}, where the slot selects the keys instead.
  Slot slot;
  bool array;
};

// The callback names and signatures are those json::sax_parse expects. A callback that takes a
// value inside an open container must call Next() exactly once, because the call uses up the
// pending key's slot.
class ResultSax {
 public:
  explicit ResultSax(const ResultBounds& bounds) : bounds_(bounds) {}

  Msg& msg() { return msg_; }
  bool sawObject() const { return sawObject_; }
  const std::string& error() const { return error_; }

  bool null() {
    if (skipDepth_ > 0) return true;
    const Slot s = Next();
    // Null leaves a field as it is; in a list it is a default element.
    if (s == Slot::kValue) return AddValue(0);
    // A null element counts against the bounds like any other: "runs":[null,{}] gives two runs
    // with default fields.
    if (s == Slot::kRun) return AddRun() != nullptr;
    if (s == Slot::kReading) return AddReading() != nullptr;
    return true;
  }
  bool boolean(bool) { return skipDepth_ > 0 || Scalar("a boolean"); }
  bool number_integer(int64_t v) {
    if (skipDepth_ > 0) return true;
    const Slot s = Next();
    // The parser sends numbers written with a minus sign here, so the non-negative case is -0. The
    // slot is handed on because Next() has already consumed it.
    if (v >= 0) return Unsigned(s, static_cast<uint64_t>(v));
    switch (s) {
      case Slot::kSkip: return true;
      case Slot::kRunIndex: return Int(run().Run, v);
      case Slot::kThreads: return Int(run().Threads, v);
      case Slot::kDuration: run().Duration = strelvane::Duration(v); return true;
      case Slot::kElapsed: run().Elapsed = strelvane::Duration(v); return true;
      case Slot::kAt: reading().At = strelvane::Duration(v); return true;
      case Slot::kRate: case Slot::kCpu: case Slot::kTemp: case Slot::kClock: return Float(s, static_cast<double>(v));
      case Slot::kSeed: case Slot::kChunks: case Slot::kValue: return Fail("an unsigned integer out of range");
      default: return Wrong("an integer");
    }
  }
  bool number_unsigned(uint64_t v) { return skipDepth_ > 0 || Unsigned(Next(), v); }
  bool number_float(double v, const std::string&) {
    if (skipDepth_ > 0) return true;
    const Slot s = Next();
    switch (s) {
      case Slot::kSkip: return true;
      case Slot::kRate: case Slot::kCpu: case Slot::kTemp: case Slot::kClock: return Float(s, v);
      // The parser also reports integers too large for 64 bits as floats, so a seed of
      // 18446744073709551616 is refused here, as are 1.0 and 1e3.
      case Slot::kSeed: case Slot::kRunIndex: case Slot::kThreads: case Slot::kDuration: case Slot::kElapsed:
      case Slot::kChunks: case Slot::kValue: case Slot::kAt: return Fail("want an integer, got a number");
      default: return Wrong("a number");
    }
  }
  bool string(std::string& v) {
    if (skipDepth_ > 0) return true;
    switch (Next()) {
      case Slot::kSkip: return true;
      case Slot::kType: msg_.Type = std::move(v); return true;
      case Slot::kEvent: msg_.Result->Event = std::move(v); return true;
      case Slot::kWorkload: run().Workload = std::move(v); return true;
      case Slot::kFinalHash: run().FinalHash = std::move(v); return true;
      default: return Wrong("a text");
    }
  }
  bool binary(json::binary_t&) { return skipDepth_ > 0 || Scalar("binary data"); }

  bool start_object(size_t) {
    // Objects and arrays share one counter, since the parser itself checks that brackets match.
    // For an unknown key holding [{}] the depth goes 1, 2, 1, 0, and reading resumes at 0.
    if (skipDepth_ > 0) return ++skipDepth_, true;
    if (stack_.empty()) sawObject_ = true;
    const Slot s = stack_.empty() ? Slot::kEnvelope : Next();
    switch (s) {
      case Slot::kSkip: skipDepth_ = 1; return true;
      case Slot::kEnvelope: break;
      // A repeated "result" key starts again with an empty record, dropping the runs read so far.
      case Slot::kResult: msg_.Result.emplace(); break;
      case Slot::kRun: if (!AddRun()) return false; break;
      case Slot::kReading: if (!AddReading()) return false; break;
      default: return Wrong("an object");
    }
    stack_.push_back({s, false});
    pending_ = Slot::kSkip;
    return true;
  }
  bool key(std::string& k) {
    if (skipDepth_ > 0) return true;
    // The lookup has to come before the move below, which empties k.
    pending_ = KeySlot(stack_.back().slot, k);
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    if (skipDepth_ > 0) return --skipDepth_, true;
    stack_.pop_back();
    return true;
  }
  bool start_array(size_t) {
    if (skipDepth_ > 0) return ++skipDepth_, true;
    // Only an array is refused at once. A top-level null, number, text or boolean passes as
    // skipped, and DecodeResult rejects it because no object was seen.
    if (stack_.empty()) return Fail("want an object, got an array");
    const Slot s = Next();
    Slot element;
    switch (s) {
      case Slot::kSkip: skipDepth_ = 1; return true;
      case Slot::kRuns: element = Slot::kRun; break;
      case Slot::kValues: element = Slot::kValue; break;
      case Slot::kTelemetry: element = Slot::kReading; break;
      default: return Wrong("an array");
    }
    stack_.push_back({element, true});
    return true;
  }
  bool end_array() {
    if (skipDepth_ > 0) return --skipDepth_, true;
    stack_.pop_back();
    return true;
  }
  bool parse_error(size_t at, const std::string&, const nlohmann::detail::exception&) {
    // Keeps a text that is already set, so the first cause is the one reported.
    if (error_.empty()) error_ = "invalid JSON at byte " + std::to_string(at);
    return false;
  }

 private:
  // Which keys count depends on the enclosing object: "event" is read inside the result but
  // skipped in the envelope. An unlisted key gives kSkip, which accepts a value of any type.
  static Slot KeySlot(Slot object, std::string_view k) {
    switch (object) {
      case Slot::kEnvelope:
        if (k == "type") return Slot::kType;
        if (k == "result") return Slot::kResult;
        break;
      case Slot::kResult:
        if (k == "event") return Slot::kEvent;
        if (k == "runs") return Slot::kRuns;
        break;
      case Slot::kRun:
        if (k == "workload") return Slot::kWorkload;
        if (k == "seed") return Slot::kSeed;
        if (k == "run") return Slot::kRunIndex;
        if (k == "threads") return Slot::kThreads;
        if (k == "duration_ns") return Slot::kDuration;
        if (k == "elapsed_ns") return Slot::kElapsed;
        if (k == "chunks") return Slot::kChunks;
        if (k == "rate") return Slot::kRate;
        if (k == "final_hash") return Slot::kFinalHash;
        if (k == "values") return Slot::kValues;
        if (k == "telemetry") return Slot::kTelemetry;
        break;
      case Slot::kReading:
        if (k == "at_ns") return Slot::kAt;
        if (k == "cpu_pct") return Slot::kCpu;
        if (k == "temp_c") return Slot::kTemp;
        if (k == "clock_mhz") return Slot::kClock;
        break;
      default: break;
    }
    return Slot::kSkip;
  }

  // The slot of the value that starts now: the pending key's in an object,
  // the element slot in an array.
  Slot Next() {
    if (stack_.empty()) return Slot::kSkip;
    if (stack_.back().array) return stack_.back().slot;
    const Slot s = pending_;
    pending_ = Slot::kSkip;
    return s;
  }

  // Valid only once AddRun() has succeeded. That holds for every slot of a run, because the run's
  // frame is pushed after the run is added, and no other run can be added until that frame is
  // popped. The reference is fetched anew each time, as growth of the vector moves the runs.
  engine::RunResult& run() { return msg_.Result->Runs.back(); }
  sys::Reading& reading() { return run().Telemetry.back(); }

  // Checks the bound before adding, so with maxRuns 10 the eleventh run fails without being
  // stored, and a bound of 0 allows none. Null means that the error is set and the parse must
  // stop.
  engine::RunResult* AddRun() {
    auto& runs = msg_.Result->Runs;
    if (runs.size() >= bounds_.maxRuns) return Fail("more than " + std::to_string(bounds_.maxRuns) + " runs"), nullptr;
    return &runs.emplace_back();
  }
  sys::Reading* AddReading() {
    auto& t = run().Telemetry;
    if (t.size() >= bounds_.maxReadings) {
      return Fail("more than " + std::to_string(bounds_.maxReadings) + " readings in a run"), nullptr;
    }
    return &t.emplace_back();
  }
  bool AddValue(uint64_t v) {
    auto& values = run().Values;
    // Counts what the run already holds, so values from a repeated "values" key fall under the
    // same limit.
    if (values.size() >= bounds_.maxValues) {
      return Fail("more than " + std::to_string(bounds_.maxValues) + " values in a run");
    }
    values.push_back(v);
    return true;
  }

  // Stores a non-negative integer for either integer callback. Slots that hold a floating-point
  // number accept it too, so a rate of 5 reads as 5.0.
  bool Unsigned(Slot s, uint64_t v) {
    switch (s) {
      case Slot::kSkip: return true;
      case Slot::kValue: return AddValue(v);
      case Slot::kSeed: run().Seed = v; return true;
      case Slot::kChunks: run().Chunks = v; return true;
      case Slot::kRunIndex: return Int(run().Run, v);
      case Slot::kThreads: return Int(run().Threads, v);
      case Slot::kDuration: case Slot::kElapsed: case Slot::kAt: {
        // Durations are signed 64-bit counts; without this check 9223372036854775808 would turn
        // negative in the cast.
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Fail("an integer out of range");
        const strelvane::Duration d(static_cast<int64_t>(v));
        (s == Slot::kDuration ? run().Duration : s == Slot::kElapsed ? run().Elapsed : reading().At) = d;
        return true;
      }
      case Slot::kRate: case Slot::kCpu: case Slot::kTemp: case Slot::kClock: return Float(s, static_cast<double>(v));
      default: return Wrong("an integer");
    }
  }
  // Takes int64_t and uint64_t alike, hence the std::cmp_ functions. With a plain < the negative
  // lower limit would convert to a huge unsigned number, and a thread count of 8 would count as
  // below it.
  template <typename T>
  bool Int(int& out, T v) {
    if (std::cmp_less(v, std::numeric_limits<int>::min()) || std::cmp_greater(v, std::numeric_limits<int>::max())) {
      return Fail("an integer out of range");
    }
    out = static_cast<int>(v);
    return true;
  }
  bool Float(Slot s, double v) {
    switch (s) {
      case Slot::kRate: run().Rate = v; break;
      case Slot::kCpu: reading().CPUPct = v; break;
      case Slot::kTemp: reading().TempC = v; break;
      // Stands for kClock: callers pass only the four floating-point slots.
      default: reading().ClockMHz = v; break;
    }
    return true;
  }
  // For types that no field takes: an error unless the value belongs to a skipped key or stands at
  // the top level.
  bool Scalar(std::string_view got) {
    const Slot s = Next();
    return s == Slot::kSkip || Wrong(got);
  }
  bool Wrong(std::string_view got) { return Fail("unexpected " + std::string(got)); }
  bool Fail(std::string text) {
    // The first error wins. It is prefixed with the last key read, as in "seed: unexpected a
    // text"; before any key there is no prefix.
    if (error_.empty()) error_ = key_.empty() ? std::move(text) : key_ + ": " + text;
    return false;
  }

  const ResultBounds bounds_;
  Msg msg_;
  std::vector<Frame> stack_;
  // Set by key() and taken by the value that follows; array elements use their frame's slot
  // instead.
  Slot pending_ = Slot::kSkip;
  int skipDepth_ = 0;  // inside a skipped object or array: its depth
  bool sawObject_ = false;
  std::string key_;    // the last key, for the error text
  std::string error_;
};

}  // namespace

// Checks the length before any parsing, so an oversized message costs nothing more. Neither the
// type nor the presence of a result is checked: {} decodes to a Msg with an empty Type and no
// Result, and callers must look at both.
strelvane::Result<Msg> DecodeResult(std::string_view payload, const ResultBounds& bounds) {
  if (payload.size() > bounds.maxBytes) {
    return Fail("message too big: " + std::to_string(payload.size()) + " bytes, limit " +
                std::to_string(bounds.maxBytes));
  }
  ResultSax sax(bounds);
  bool ok = false;
  try {
    ok = json::sax_parse(payload.begin(), payload.end(), &sax);
  } catch (const std::exception& e) {
    return Fail(std::string("message: invalid JSON: ") + e.what());
  }
  // The handler's own text is preferred; the general one covers a parse that stopped without
  // leaving any.
  if (!ok) return Fail("message: " + (sax.error().empty() ? std::string("invalid JSON") : sax.error()));
  if (!sax.sawObject()) return Fail("message: want an object");
  // msg() returns an lvalue reference, so without the move every run and its values would be
  // copied.
  return std::move(sax.msg());
}

}  // namespace strelvane::proto
