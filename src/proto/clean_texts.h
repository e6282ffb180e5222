// Every text of a record that came from outside, cleaned of control
// characters (`sanitize`) before anything shows it: a name, a processor
// model, an event name or a label holding a terminal escape would otherwise
// reach the screen as a command (a title change, colours, a cursor move).
// The screen record cleans each match message as it takes it, and the
// site's answers are cleaned as they are read.
#pragma once

#include "proto/records.h"
#include "proto/site_records.h"

namespace strelvane::proto {

void CleanTexts(Hello& v);
void CleanTexts(Event& v);
void CleanTexts(EventScore& v);
void CleanTexts(MatchVerdict& v);
void CleanTexts(Verdict& v);
void CleanTexts(Rank& v);
void CleanTexts(Match& v);
void CleanTexts(Start& v);
void CleanTexts(Progress& v);
void CleanTexts(recentMatch& v);
void CleanTexts(matchRecord& v);
void CleanTexts(Standing& v);
void CleanTexts(remoteVersion& v);

}  // namespace strelvane::proto
