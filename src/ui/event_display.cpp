/*
 * Finds an event's texts by exact name in a fixed table and then picks one language for each text.
 * The title, description and tag functions share that lookup and fallback and take the language
 * from their caller. The mode texts skip the table and read the current display state through tx
 * instead.
 */
#include "ui/event_display.h"

#include <array>

#include "ui/lang.h"

namespace strelvane::ui {

namespace {

struct Entry {
  std::string_view name;
  std::string_view title, titleJa, what, whatJa, tag, tagJa;
};

// Keep the array size equal to the number of entries: a larger size would add entries with an
// empty name, and an empty event name would then match one of them instead of reaching the
// fallback.
constexpr std::array<Entry, 8> kTable = {{
    {"prime-multi", "PRIME SIEVE", "素数ふるい", "segmented sieve of Eratosthenes, every thread",
     "区間ごとのエラトステネスのふるい、全スレッドで", "PRIME", "素数"},
    {"memlat-single", "MEMORY LATENCY", "メモリレイテンシ", "random dependent hops through a 256 MiB table",
     "256MiB の表を、前の答えを待ちながらランダムに飛ぶ", "LATENCY", "遅延"},
    {"compress-multi", "COMPRESSION", "圧縮", "deflate level 6 on 256 KiB blocks, every thread",
     "256KiB ずつ deflate(レベル6)、全スレッドで", "DEFLATE", "圧縮"},
    {"hash-single", "SHA-256", "SHA-256", "128 chained SHA-256 passes over 64 KiB per block",
     "64KiB に SHA-256 を128回、前の結果をつないで", "SHA-256", "SHA"},
    {"membw-multi", "MEMORY BANDWIDTH", "メモリ帯域",
     "streaming 8 MiB reads from a 1 GiB table, every thread",
     "1GiB の表から 8MiB ずつ順に読む、全スレッドで", "MEM BW", "帯域"},
    {"web-multi", "WEB SERVER", "Webサーバー風",
     "parse, route, render and compress HTTP requests, every thread",
     "HTTP リクエストを読み、引き、HTML を作って圧縮する、全スレッドで", "WEB", "Web"},
    {"bigmem-multi", "PARALLEL RANDOM READ", "並列ランダム読み出し",
     "independent random reads across a 1 GiB table, every thread",
     "1GiB の表のあちこちを同時にランダムに読む、全スレッドで", "RANDOM", "ランダム"},
    {"prime-single", "PRIME SIEVE", "素数ふるい", "segmented sieve of Eratosthenes, one thread",
     "区間ごとのエラトステネスのふるい、1スレッドで", "PRIME", "素数"},
}};

// Returns a copy because the views point into an EventInfo that dies with the calling function.
std::string Pick(std::string_view en, std::string_view ja, bool useJa) {
  return std::string(useJa && !ja.empty() ? ja : en);
}

}  // namespace

EventInfo evInfo(std::string_view name) {
  for (const Entry& e : kTable) {
    if (e.name == name) {
      return {std::string(e.title),  std::string(e.titleJa), std::string(e.what),
              std::string(e.whatJa), std::string(e.tag),     std::string(e.tagJa)};
    }
  }
  // The Japanese fields stay empty, so Pick shows the raw name in either language.
  EventInfo unknown;
  unknown.title = name;
  unknown.tag = name;
  return unknown;
}

std::string evTitle(std::string_view name, bool ja) {
  const EventInfo i = evInfo(name);
  return Pick(i.title, i.titleJa, ja);
}

std::string evWhat(std::string_view name, bool ja) {
  const EventInfo i = evInfo(name);
  return Pick(i.what, i.whatJa, ja);
}

std::string evTag(std::string_view name, bool ja) {
  const EventInfo i = evInfo(name);
  return Pick(i.tag, i.tagJa, ja);
}

std::string modeText(std::string_view mode) {
  // The match is exact, so an empty or unfamiliar mode also reads as one core.
  return mode == "multi" ? tx("ALL CORES", "全コア") : tx("1 CORE", "1コア");
}

std::string modeTag(std::string_view mode) { return mode == "multi" ? tx("ALL", "全") : "1C"; }

}  // namespace strelvane::ui
