/*
 * Checks the texts that the screens show for an event, in English and Japanese. One test walks the
 * match catalogue, so a new event without its texts fails here. The other looks up fixed names
 * through the helpers that pick a language, including names that have no entry.
 */
#include "ui/event_display.h"

#include <gtest/gtest.h>

#include "match/catalogue.h"

namespace strelvane::ui {
namespace {

TEST(EventDisplay, EveryCatalogueEventHasBothLanguages) {
  for (const match::Event& e : match::Catalogue()) {
    const EventInfo i = evInfo(e.Name);
    // An unknown name comes back as its own title, so a title equal to the name means that the
    // entry is missing.
    EXPECT_NE(i.title, e.Name) << e.Name;  // a real entry, not the fallback
    for (const std::string* text : {&i.title, &i.titleJa, &i.what, &i.whatJa, &i.tag, &i.tagJa}) {
      EXPECT_FALSE(text->empty()) << e.Name;
    }
  }
}

TEST(EventDisplay, PicksTheLanguage) {
  struct Case {
    const char* name;
    bool ja;
    const char* title;
    const char* what;
    const char* tag;
  } cases[] = {
      {"memlat-single", false, "MEMORY LATENCY", "random dependent hops through a 256 MiB table", "LATENCY"},
      {"memlat-single", true, "メモリレイテンシ", "256MiB の表を、前の答えを待ちながらランダムに飛ぶ",
       "遅延"},
      {"prime-single", true, "素数ふるい", "区間ごとのエラトステネスのふるい、1スレッドで", "素数"},
      {"web-multi", true, "Webサーバー風", "HTTP リクエストを読み、引き、HTML を作って圧縮する、全スレッドで",
       "Web"},
      {"hash-single", false, "SHA-256", "128 chained SHA-256 passes over 64 KiB per block", "SHA-256"},
      // Unknown names: the name as title and tag, English (empty) texts even in Japanese.
      {"quantum-multi", true, "quantum-multi", "", "quantum-multi"},
      {"Prime-multi", false, "Prime-multi", "", "Prime-multi"},
  };
  for (const Case& c : cases) {
    // Names are matched by exact case: "Prime-multi" falls back although "prime-multi" is an
    // event.
    EXPECT_EQ(evTitle(c.name, c.ja), c.title) << c.name << " " << c.ja;
    EXPECT_EQ(evWhat(c.name, c.ja), c.what) << c.name << " " << c.ja;
    EXPECT_EQ(evTag(c.name, c.ja), c.tag) << c.name << " " << c.ja;
  }
  const EventInfo unknown = evInfo("quantum-multi");
  // The Japanese texts stay empty for an unknown name, and the helpers then use the English ones.
  EXPECT_TRUE(unknown.titleJa.empty() && unknown.whatJa.empty() && unknown.tagJa.empty());
}

}  // namespace
}  // namespace strelvane::ui
