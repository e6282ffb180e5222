// The JSON form of the site's answers (site_records.h): zentrik-server writes
// them with AppendJson, the client and strelvane-tool read them with ReadJson,
// so both sides share one definition of every key. Include from .cpp files
// only: it pulls in the JSON library.
//
// Writing: keys in the order of the records, `ghost` left out when absent,
// a manifest's `signature` left out when empty, everything else always
// written. Reading follows base/json.h (unknown keys
// ignored, missing keys and nulls leave zero, wrong types are errors) and
// then cleans every text of the answer (clean_texts.h): what the client reads
// from a site ends up on a terminal.
#pragma once

#include <string>

#include "base/json.h"
#include "proto/site_records.h"

namespace strelvane::proto {

void AppendJson(std::string& out, const online& v);
void AppendJson(std::string& out, const recentMatch& v);
void AppendJson(std::string& out, const matchRecord& v);
void AppendJson(std::string& out, const Standing& v);
void AppendJson(std::string& out, const remoteVersion& v);

Error ReadJson(const nlohmann::json& j, online& v);
Error ReadJson(const nlohmann::json& j, recentGhost& v);
Error ReadJson(const nlohmann::json& j, recentMatch& v);
Error ReadJson(const nlohmann::json& j, matchRecord& v);
Error ReadJson(const nlohmann::json& j, StandingGroup& v);
Error ReadJson(const nlohmann::json& j, Standing& v);
Error ReadJson(const nlohmann::json& j, verFile& v);
Error ReadJson(const nlohmann::json& j, remoteVersion& v);

}  // namespace strelvane::proto
