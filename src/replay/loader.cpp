/*
 * Turns a recording into events ready for playback. Load reads the file byte by byte, cuts it into
 * lines under a size limit, hands the non-empty ones to parseEvent and sorts the result by time.
 * The first failure, be it of the file, a line's length or its form, ends the load with an error
 * and no partial list.
 */
#include "replay/loader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/format.h"
#include "base/json.h"
#include "proto/json_form.h"

namespace strelvane::replay {

Result<Event> parseEvent(std::string_view line) {
  auto doc = ParseJson(line, kMaxLineLength);
  if (!doc) return Fail(doc.error());
  if (!doc->is_object()) return Fail(JsonTypeError("an object", *doc));
  Event e;
  nlohmann::json body;
  Error err = JsonObjectReader(*doc).Field("t_ms", e.T).Field("kind", e.Kind).Field("self", e.Self).Done();
  if (err) return Fail(err);
  if (const auto it = doc->find("msg"); it != doc->end() && !it->is_null()) {
    if (!it->is_object()) return Fail(Error::Wrap("msg: ", JsonTypeError("an object", *it)));
    proto::Msg msg;
    (void)proto::ReadJson(*it, msg);  // the body is taken as it comes
    e.Msg = std::move(msg);
  }
  return e;
}

Result<std::vector<Event>> Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("open " + path + ": " + std::strerror(errno));
  std::vector<Event> events;
  std::string line;
  int number = 0;
  while (true) {
    line.clear();
    bool sawEnd = false;
    // Read one line, refusing to hold more than the longest allowed.
    for (int ch; (ch = in.get()) != std::char_traits<char>::eof();) {
      if (ch == '\n') {
        sawEnd = true;
        break;
      }
      // Checked before the byte is added, so a line of exactly kMaxLineLength bytes passes.
      // `number` counts finished lines, hence the + 1.
      if (line.size() >= kMaxLineLength) {
        return Fail(
            Sprintf("%s の %d 行目が長すぎる(上限 %zu バイト)", path.c_str(), number + 1, kMaxLineLength));
      }
      line.push_back(static_cast<char>(ch));
    }
    if (in.bad()) return Fail("read " + path + ": " + std::strerror(errno));
    // A file that ends in '\n' stops here; a last line without one is still parsed and leaves the
    // loop below.
    if (!sawEnd && line.empty()) break;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    auto e = parseEvent(line);
    if (!e)
      return Fail(Error(
          Sprintf("%s の %d 行目が読めない: %s", path.c_str(), number, e.error().text().c_str()), e.error()));
    events.push_back(std::move(*e));
    if (!sawEnd) break;
  }
  // Recorder::add stamps an entry before taking its lock, so entries from several threads can lie
  // in the file slightly out of order.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.T < b.T; });
  return events;
}

}  // namespace strelvane::replay
