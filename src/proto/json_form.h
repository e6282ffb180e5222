// The member-level JSON writers and readers behind codec.h, for documents of
// other layers that embed wire records (recordings, server storage, site
// answers). Include from .cpp files only: it pulls in the JSON library.
//
// Each AppendJson appends one JSON value; each ReadJson follows the rules of
// base/json.h (null leaves the record unchanged, wrong types are errors).
#pragma once

#include <string>

#include "base/json.h"
#include "engine/run.h"
#include "proto/records.h"
#include "sys/telemetry.h"

namespace strelvane::proto {

void AppendJson(std::string& out, const Event& v);
void AppendJson(std::string& out, const EventScore& v);
void AppendJson(std::string& out, const MatchVerdict& v);
void AppendJson(std::string& out, const HostInfo& v);
void AppendJson(std::string& out, const Hello& v);
void AppendJson(std::string& out, const SearchReq& v);
void AppendJson(std::string& out, const GhostInfo& v);
void AppendJson(std::string& out, const Rank& v);
void AppendJson(std::string& out, const Match& v);
void AppendJson(std::string& out, const Start& v);
void AppendJson(std::string& out, const Tele& v);
void AppendJson(std::string& out, const Progress& v);
void AppendJson(std::string& out, const Result& v);
void AppendJson(std::string& out, const Verdict& v);
void AppendJson(std::string& out, const LobbyEntry& v);
void AppendJson(std::string& out, const Msg& v);

Error ReadJson(const nlohmann::json& j, Event& v);
Error ReadJson(const nlohmann::json& j, EventScore& v);
Error ReadJson(const nlohmann::json& j, MatchVerdict& v);
Error ReadJson(const nlohmann::json& j, HostInfo& v);
Error ReadJson(const nlohmann::json& j, Hello& v);
Error ReadJson(const nlohmann::json& j, SearchReq& v);
Error ReadJson(const nlohmann::json& j, GhostInfo& v);
Error ReadJson(const nlohmann::json& j, Rank& v);
Error ReadJson(const nlohmann::json& j, Match& v);
Error ReadJson(const nlohmann::json& j, Start& v);
Error ReadJson(const nlohmann::json& j, Tele& v);
Error ReadJson(const nlohmann::json& j, Progress& v);
Error ReadJson(const nlohmann::json& j, Result& v);
Error ReadJson(const nlohmann::json& j, Verdict& v);
Error ReadJson(const nlohmann::json& j, LobbyEntry& v);
Error ReadJson(const nlohmann::json& j, Msg& v);

}  // namespace strelvane::proto

// The engine's records are declared in their own namespaces so that the
// generic list readers of base/json.h find them by argument-dependent lookup.
namespace strelvane::engine {
void AppendJson(std::string& out, const RunResult& v);
Error ReadJson(const nlohmann::json& j, RunResult& v);
}  // namespace strelvane::engine

namespace strelvane::sys {
void AppendJson(std::string& out, const Reading& v);
Error ReadJson(const nlohmann::json& j, Reading& v);
}  // namespace strelvane::sys
