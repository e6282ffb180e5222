/*
 * Cleans the texts of received records in place, with one overload per record type. Compound
 * records hand their parts to the overloads of those parts, so a single call on a Match also
 * reaches its players, events and ranks.
 */
#include "proto/clean_texts.h"

#include "base/text.h"

namespace strelvane::proto {
namespace {

void clean(std::string& text) { text = sanitize(text); }

}  // namespace

void CleanTexts(Hello& v) {
  for (std::string* text : {&v.Name, &v.OS, &v.Arch, &v.CPU, &v.Bench, &v.Toolchain, &v.Rev, &v.Machine}) {
    clean(*text);
  }
  if (v.Host) {
    clean(v.Host->Session);
    clean(v.Host->Mode);
  }
}

void CleanTexts(Event& v) {
  clean(v.Name);
  clean(v.Mode);
  clean(v.Kind);
}

void CleanTexts(EventScore& v) {
  clean(v.Event);
  for (std::string& e : v.Errors) clean(e);
}

void CleanTexts(MatchVerdict& v) {
  for (EventScore& s : v.Events) CleanTexts(s);
  clean(v.By);
}

void CleanTexts(Verdict& v) {
  // The cast selects the MatchVerdict overload; a plain CleanTexts(v) would pick this function
  // again and never return.
  CleanTexts(static_cast<MatchVerdict&>(v));
  for (std::string& name : v.Players) clean(name);
}

void CleanTexts(Rank& v) {
  clean(v.Tier);
  clean(v.League);
}

void CleanTexts(Match& v) {
  for (Hello& p : v.Players) CleanTexts(p);
  for (Event& e : v.Events) CleanTexts(e);
  if (v.Ranks) {
    for (std::optional<Rank>& r : *v.Ranks) {
      // The pair of ranks and each rank in it are optional separately, so both levels are tested
      // before use.
      if (r) CleanTexts(*r);
    }
  }
}

void CleanTexts(Start& v) { CleanTexts(v.Event); }

void CleanTexts(Progress& v) { clean(v.Event); }

void CleanTexts(recentMatch& v) {
  clean(v.Mode);
  for (std::string& name : v.Names) clean(name);
}

void CleanTexts(matchRecord& v) {
  clean(v.Mode);
  for (Hello& p : v.Players) CleanTexts(p);
  CleanTexts(v.Verdict);
}

void CleanTexts(Standing& v) {
  clean(v.Event);
  clean(v.CPU);
}

void CleanTexts(remoteVersion& v) { clean(v.Text); }

}  // namespace strelvane::proto
