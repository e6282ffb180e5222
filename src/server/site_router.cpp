/*
 * Builds the usual answers and finds the handler for a request. Routes stay in the order they were
 * added; Answer scans them for each target, fills a SiteRequest and returns what the chosen
 * handler gives. Nothing here locks, so routes must be in place before threads share the router.
 */
#include "server/site_router.h"

#include "server/feed.h"

namespace strelvane::server {

SiteAnswer JsonAnswer(std::string body) { return {200, "application/json", std::move(body)}; }

SiteAnswer HtmlAnswer(std::string body) { return {200, "text/html; charset=utf-8", std::move(body)}; }

SiteAnswer FeedAnswer(std::shared_ptr<Feed> feed) {
  SiteAnswer a{200, "text/event-stream; charset=utf-8", ""};
  a.feed = std::move(feed);
  return a;
}

SiteAnswer NoContent() { return {204, "text/plain; charset=utf-8", ""}; }

SiteAnswer NotFound() { return {404, "text/plain; charset=utf-8", "not found\n"}; }

SiteAnswer BadRequest(std::string_view why) {
  return {400, "text/plain; charset=utf-8", "bad request: " + std::string(why) + "\n"};
}

SiteAnswer ServerError() { return {500, "text/plain; charset=utf-8", "the server cannot answer now\n"}; }

SiteAnswer Unavailable(std::string text) { return {503, "text/plain; charset=utf-8", std::move(text)}; }

void SiteRouter::Get(std::string path, SiteHandler handler) {
  routes_.push_back({std::move(path), false, std::move(handler)});
}

void SiteRouter::GetPrefix(std::string prefix, SiteHandler handler) {
  routes_.push_back({std::move(prefix), true, std::move(handler)});
}

SiteAnswer SiteRouter::Answer(std::string_view target) const {
  SiteRequest req;
  const size_t q = target.find('?');
  // Without a "?" q is npos and substr takes the whole target. The views point into target, so a
  // handler must copy what it keeps.
  req.path = target.substr(0, q);
  if (q != std::string_view::npos) req.query = target.substr(q + 1);
  const Route* best = nullptr;
  for (const Route& r : routes_) {
    if (!r.prefix && r.path == req.path) {
      best = &r;
      break;
    }
    // Both size checks are strict: "/api/match/" alone does not match that prefix, and of two
    // equal prefixes the first added wins.
    if (r.prefix && req.path.size() > r.path.size() && req.path.starts_with(r.path) &&
        (best == nullptr || best->path.size() < r.path.size())) {
      best = &r;
    }
  }
  if (best == nullptr) return NotFound();
  if (best->prefix) req.rest = req.path.substr(best->path.size());
  return best->handler(req);
}

}  // namespace strelvane::server
