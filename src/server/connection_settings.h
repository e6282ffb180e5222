// What every connection gets from the server: its time to send its request,
// the server-wide decode budget and the pool that decodes large messages, the site
// that answers plain HTTP and the online count. Kept free of Asio so that the
// listener's header stays so.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "base/duration.h"
#include "server/connection_slots.h"
#include "server/decode_budget.h"
#include "server/online_count.h"
#include "server/site_router.h"

namespace boost::asio {
class io_context;
}

namespace strelvane::server {

struct ConnectionSettings {
  // Time allowed from the TCP connection to its whole HTTP request.
  Duration requestTimeout = std::chrono::seconds(5);
  // Large messages are decoded under this budget, on `spawn`'s threads.
  std::shared_ptr<DecodeBudget> budget;
  std::function<void(std::function<void()>)> spawn;
  // Plain HTTP (every request but the upgrade) is answered by `site`, on
  // `siteSpawn`'s thread; without a site every such request gets 404.
  std::shared_ptr<const SiteRouter> site;
  std::function<void(std::function<void()>)> siteSpawn;
  // Spectators of the live feeds are served here (none: on the connection's
  // own loop).
  boost::asio::io_context* spectators = nullptr;
  // Counts the open agent connections (none: not counted).
  std::shared_ptr<OnlineCount> online;
  // Held as long as the connection lives; told how far the connection got
  // and how to evict it.
  std::shared_ptr<ConnectionSlot> slot;
};

}  // namespace strelvane::server
