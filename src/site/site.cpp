/*
 * Turns a match server URL into site requests and their JSON answers into records. A fetch
 * function builds its path and calls getJSON, which goes through getInto to getBody and httpGet;
 * the stop token is moved down the same way. A failure at any step comes back as false or an empty
 * optional, without its cause.
 */
#include "site/site.h"

#include <boost/url/parse.hpp>

#include "base/hex.h"
#include "base/json.h"
#include "proto/clean_texts.h"
#include "proto/json_form.h"
#include "proto/site_form.h"
#include "site/http_get.h"
#include "site/instance.h"
#include "sys/sysinfo.h"

namespace strelvane::site {
namespace {

constexpr std::chrono::milliseconds kDeadline{4000};

// Shared body of the getJSON overloads. On failure dest keeps the value the caller had in it.
template <typename T>
bool getInto(const std::string& server, std::string_view path, T& dest, std::stop_token stop) {
  auto body = getBody(server, path, kDeadline, std::move(stop));
  if (!body) return false;
  auto doc = ParseJson(*body, kBodyLimit);
  if (!doc) return false;
  using strelvane::ReadJson;
  // Read into a fresh value, so a document that fails halfway leaves no partly filled record in
  // dest.
  T value{};
  // ReadJson returns an error, so a true result here means failure.
  if (ReadJson(*doc, value)) return false;
  dest = std::move(value);
  return true;
}

}  // namespace

std::string siteURL(const std::string& server) {
  auto parsed = boost::urls::parse_uri(server);
  if (!parsed) return "";
  std::string scheme(parsed->scheme());
  if (scheme == "ws") {
    scheme = "http";
  } else if (scheme == "wss") {
    scheme = "https";
  }
  std::string site = scheme + ":";
  // The encoded form is copied, so percent escapes stay as they were written.
  if (parsed->has_authority()) site += "//" + std::string(parsed->encoded_authority());
  site += "/";
  if (parsed->has_query()) site += "?" + std::string(parsed->encoded_query());
  if (parsed->has_fragment()) site += "#" + std::string(parsed->encoded_fragment());
  return site;
}

std::optional<std::string> getBody(const std::string& server, std::string_view path,
                                   std::chrono::milliseconds deadline, std::stop_token stop) {
  const std::string site = siteURL(server);
  // An empty address means the URL did not parse, so no request is made.
  if (site.empty()) return std::nullopt;
  return httpGet(site + std::string(path), kBodyLimit, deadline, std::move(stop));
}

// "a b+c" becomes "a+b%2Bc": a real plus must be escaped because a bare one stands for a blank.
std::string queryEscape(std::string_view text) {
  std::string out;
  // Works on bytes, not characters: a UTF-8 "é" comes out as %C3%A9. Unsigned keeps bytes above
  // 127 from turning negative.
  for (unsigned char ch : text) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
        ch == '_' || ch == '.' || ch == '~') {
      out += static_cast<char>(ch);
    } else if (ch == ' ') {
      out += '+';
    } else {
      out += '%';
      AppendHex(out, ch, HexCase::kUpper);
    }
  }
  return out;
}

bool getJSON(const std::string& server, std::string_view path, proto::Rank& dest, std::stop_token stop) {
  if (!getInto(server, path, dest, std::move(stop))) return false;
  proto::CleanTexts(dest);  // the wire's reader of a rank leaves its texts as sent
  return true;
}

bool getJSON(const std::string& server, std::string_view path, proto::matchRecord& dest,
             std::stop_token stop) {
  return getInto(server, path, dest, std::move(stop));
}

bool getJSON(const std::string& server, std::string_view path, proto::online& dest, std::stop_token stop) {
  return getInto(server, path, dest, std::move(stop));
}

bool getJSON(const std::string& server, std::string_view path, std::vector<proto::recentMatch>& dest,
             std::stop_token stop) {
  return getInto(server, path, dest, std::move(stop));
}

std::string rankPath(const std::string& name, const std::string& machine) {
  // An empty machine still sends its key, as "&machine=".
  return "api/rank?cpu=" + queryEscape(sys::CPUModel()) + "&machine=" + queryEscape(machine) +
         "&name=" + queryEscape(name) + "&num_cpu=" + std::to_string(sys::LogicalCPUs());
}

std::optional<proto::Rank> fetchRank(const std::string& server, const std::string& name,
                                     const std::string& machine, std::stop_token stop) {
  proto::Rank r;
  if (!getJSON(server, rankPath(name, machine), r, std::move(stop))) return std::nullopt;
  return r;
}

std::optional<std::string> onlinePath(bool home, bool leave) {
  // Answered before the identity is asked for, so a plain count works even when this run has none.
  if (!home && !leave) return "api/online";
  const Result<std::string>& id = instanceID();
  if (!id) return std::nullopt;
  // leave alone is enough to send both parts; home changes nothing once leave is set.
  return "api/online?home=" + *id + (leave ? "&leave=1" : "");
}

std::optional<proto::online> fetchOnline(const std::string& server, bool home, bool leave,
                                         std::stop_token stop) {
  const std::optional<std::string> path = onlinePath(home, leave);
  proto::online o;
  // The path is tested first, so without an identity no request is sent.
  if (!path || !getJSON(server, *path, o, std::move(stop))) return std::nullopt;
  return o;
}

std::optional<std::vector<proto::recentMatch>> fetchRecent(const std::string& server, std::stop_token stop) {
  std::vector<proto::recentMatch> list;
  if (!getJSON(server, "api/matches", list, std::move(stop))) return std::nullopt;
  return list;
}

}  // namespace strelvane::site
