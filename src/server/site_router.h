// The routes of plain HTTP (everything on the server's port but the agents'
// WebSocket): a path, or a path prefix, and the handler that answers it. Free
// of Beast, so that handlers are plain functions a test can call.
//
// An endpoint is one line where the routes are built (site_api.cpp):
//   router.Get("/api/online", [&](const SiteRequest& r) { return ...; });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace strelvane::server {

class Feed;

// One request as a handler sees it.
struct SiteRequest {
  std::string_view path;   // "/api/match/12"
  std::string_view query;  // the text after "?", not decoded ("home=..&leave=1")
  std::string_view rest;   // for a prefix route: the path after the prefix ("12")
};

// What the server sends back.
struct SiteAnswer {
  SiteAnswer() = default;
  SiteAnswer(int s, std::string type, std::string text)
      : status(s), contentType(std::move(type)), body(std::move(text)) {}

  int status = 200;
  std::string contentType;
  std::string body;
  std::string cacheControl = "no-store";
  // Set: the answer is this feed's stream of server-sent events (the body
  // unused); the connection joins it, or answers 503 when it is full and
  // 204 when it has ended.
  std::shared_ptr<Feed> feed;
};

// The Content-Security-Policy of every answer: scripts, styles, images and
// feeds from this server only, nothing inline, no frames, no forms.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Bodies of the usual answers.
SiteAnswer JsonAnswer(std::string body);
SiteAnswer HtmlAnswer(std::string body);
SiteAnswer FeedAnswer(std::shared_ptr<Feed> feed);
// 204: nothing to stream (a live feed of a match that has ended), which also
// tells a browser's EventSource not to come back.
SiteAnswer NoContent();
SiteAnswer NotFound();
// 400 with the reason as its text body.
SiteAnswer BadRequest(std::string_view why);
// 500: a handler could not read its data (the reason goes to the log).
SiteAnswer ServerError();
// 503 with `text` as its body: what the operator must put right.
SiteAnswer Unavailable(std::string text);

using SiteHandler = std::function<SiteAnswer(const SiteRequest&)>;

class SiteRouter {
 public:
  // Answers exactly `path` ("/api/online").
  void Get(std::string path, SiteHandler handler);
  // Answers every path that begins with `prefix` ("/api/match/") and has
  // something after it; the handler finds that in SiteRequest::rest.
  void GetPrefix(std::string prefix, SiteHandler handler);

  // The answer to a GET of `target` (path and query): the exact route first,
  // then the longest matching prefix, else 404.
  SiteAnswer Answer(std::string_view target) const;

 private:
  struct Route {
    std::string path;
    bool prefix = false;
    SiteHandler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace strelvane::server
