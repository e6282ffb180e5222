#include "server/server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <cstdlib>
#include <thread>

#include "match/catalogue.h"
#include "server/cluster.h"
#include "server/deadline.h"
#include "server/ghost_file.h"
#include "server/ghost_verifier.h"
#include "server/listener.h"
#include "server/lobby.h"
#include "server/log.h"
#include "server/open_files.h"
#include "server/random.h"
#include "server/site_api.h"
#include "server/sql_postgres.h"
#include "server/storage.h"
#include "sys/open_files.h"
#include "sys/sysinfo.h"
#include "sys/thread_priority.h"

namespace strelvane::server {
namespace {

namespace net = boost::asio;

class AsioTimer : public Timer, public std::enable_shared_from_this<AsioTimer> {
 public:
  AsioTimer(net::io_context& io, std::function<void()> fn) : timer_(net::make_strand(io)), fn_(std::move(fn)) {}
  void Arm(Duration d) {
    timer_.expires_after(d);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (!ec && !self->canceled_) self->fn_();
    });
  }
  void Cancel() override {
    canceled_ = true;
    net::post(timer_.get_executor(), [self = shared_from_this()] { self->timer_.cancel(); });
  }

 private:
  net::steady_timer timer_;
  std::function<void()> fn_;
  std::atomic<bool> canceled_{false};
};

// Timers run on the network pool; long work goes to its own pool, so that a
// verification never delays the relay.
class PoolScheduler : public Scheduler {
 public:
  PoolScheduler(net::io_context& io, net::io_context& work) : io_(io), work_(work) {}
  std::chrono::steady_clock::time_point Now() const override { return std::chrono::steady_clock::now(); }
  std::shared_ptr<Timer> After(Duration d, std::function<void()> fn) override {
    auto t = std::make_shared<AsioTimer>(io_, std::move(fn));
    t->Arm(std::min(d, kFarAway));
    return t;
  }
  void Spawn(std::function<void()> fn) override { net::post(work_, std::move(fn)); }

 private:
  net::io_context& io_;
  net::io_context& work_;
};

// Bytes of large messages decoded at once, over all connections: two results
// of the largest size.
constexpr size_t kDecodeBudget = size_t{128} << 20;

// The nice value of the work pool's threads.
constexpr int kWorkNice = 10;
// The nice value of the spectators' thread.
constexpr int kSpectateNice = 5;

// One thread per processor this process may run on, at least two.
unsigned PoolSize() { return static_cast<unsigned>(std::max(2, sys::LogicalCPUs())); }

class Running : public Server {
 public:
  explicit Running(SteadyNow onlineClock)
      : scheduler_(io_, work_),
        guard_(net::make_work_guard(io_)),
        workGuard_(net::make_work_guard(work_)),
        siteGuard_(net::make_work_guard(site_)),
        spectateGuard_(net::make_work_guard(spectate_)),
        online_(std::make_shared<OnlineCount>(
            onlineClock ? std::move(onlineClock) : [] { return std::chrono::steady_clock::now(); })) {
    // The work pool (decoding, verification, storage) runs at a lower
    // priority than the network threads: on a busy machine the live relay
    // goes first.
    for (unsigned i = 0; i < PoolSize(); ++i) {
      workThreads_.emplace_back([this] {
        sys::lowerThreadPriority(kWorkNice);
        work_.run();
      });
    }
    // The site reads the database on a thread of its own, so that neither a
    // long verification nor the relay keeps a page waiting.
    siteThread_ = std::jthread([this] { site_.run(); });
    // Spectators are written to on a thread of their own, a little below the
    // network threads: a thousand of them never delay the relay.
    spectateThread_ = std::jthread([this] {
      sys::lowerThreadPriority(kSpectateNice);
      spectate_.run();
    });
  }
  ~Running() override { Stop(); }

  Error Init(const Options& options) {
    std::string db = options.db;
    if (db.empty()) {
      auto path = DefaultDatabasePath([](const char* name) -> const char* { return std::getenv(name); });
      if (!path) return path.error();
      db = *path;
    }
    manifest_ = std::make_unique<VersionManifest>(options.manifest);
    StorageOptions storageOptions;
    storageOptions.poolSize = options.dbPool;
    auto storage = Storage::Open(db, storageOptions);
    if (!storage) return storage.error();
    storage_ = std::move(*storage);
    // Matches finished while the database is away are written when it is
    // back, tried again on the work pool.
    storage_->RetryOn(&scheduler_);
    // A fresh storage gets the shipped ghosts, so that a lone casual player
    // always has someone to meet. A bad file is reported, not fatal.
    const std::string ghosts = options.ghosts.empty() ? DefaultGhostFolder() : options.ghosts;
    if (auto imported = ImportShippedGhosts(*storage_, ghosts); !imported) {
      Logf("warning: no ghosts imported: %s", imported.error().text().c_str());
    } else if (*imported > 0) {
      Logf("imported %d ghost(s) from %s", *imported, ghosts.c_str());
    }
    verifier_ = std::make_unique<GhostVerifier>(*storage_,
                                                [](std::string_view name) { return match::Workload(name); });
    verifier_->Start();

    std::vector<proto::Event> events;
    for (const auto& e : match::Catalogue()) {
      if (options.events.empty() ||
          std::find(options.events.begin(), options.events.end(), e.Name) != options.events.end()) {
        events.push_back(e);
      }
    }
    for (const auto& name : options.events) {
      if (std::none_of(events.begin(), events.end(), [&](const auto& e) { return e.Name == name; })) {
        return Error("--events: unknown event " + name);
      }
    }
    for (const auto& e : events) {
      if (auto w = match::Workload(e.Name); !w) Logf("warning: %s cannot be checked here: %s", e.Name.c_str(), w.error().text().c_str());
    }

    MatchServices services;
    services.scheduler = &scheduler_;
    services.storage = storage_.get();
    services.workload = [](std::string_view name) { return match::Workload(name); };
    services.random = SecureRandom64;
    FeedLimits feeds;
    feeds.perFeed = options.spectatorsPerMatch;
    feeds.budget = std::make_shared<SpectatorBudget>(options.spectators);
    // Each feed hands its frames out in order, on the spectators' thread.
    feeds.serial = [this] {
      auto strand = std::make_shared<net::strand<net::io_context::executor_type>>(net::make_strand(spectate_));
      return Serial([strand](std::function<void()> fn) { net::post(*strand, std::move(fn)); });
    };
    live_ = std::make_shared<LiveMatches>(std::move(feeds));
    services.live = live_.get();
    lobby_ = std::make_shared<Lobby>(options, std::move(services), std::move(events), match::BenchVersion());
    if (!options.cluster.empty()) {
      auto address = ParseRedisUrl(options.cluster);
      if (!address) return address.error();
      cluster_ = Cluster::Start(io_, *address,
                                {&scheduler_, online_.get(), live_.get(), NewProcessId(),
                                 {options.hostsAfter, options.ghostAfter, options.rankedOpenAfter,
                                  options.searchTimeout}});
      lobby_->SetPool(cluster_->Pool());
      cluster_->SetLobby(lobby_);
    }

    ListenerLimits limits;
    limits.maxConnections = ConnectionLimit(options.maxConnections, sys::raiseOpenFileLimit());
    limits.maxPendingPerAddress = options.maxPendingPerAddress;
    limits.connection.requestTimeout = options.requestTimeout;
    limits.connection.budget = std::make_shared<DecodeBudget>(kDecodeBudget);
    limits.connection.spawn = [this](std::function<void()> fn) { net::post(work_, std::move(fn)); };
    limits.connection.site =
        std::make_shared<const SiteRouter>(SiteRoutes({storage_.get(), online_.get(), live_.get(), manifest_.get()}));
    limits.connection.siteSpawn = [this](std::function<void()> fn) { net::post(site_, std::move(fn)); };
    limits.connection.online = online_;
    limits.connection.spectators = &spectate_;
    std::weak_ptr<Lobby> lobby = lobby_;
    auto listener = Listener::Start(io_, options.listen, limits, [lobby](std::shared_ptr<Client> c) {
      if (auto l = lobby.lock()) l->Add(c);
    });
    if (!listener) return listener.error();
    listener_ = *listener;
    lobby_->Tick();
    for (unsigned i = 0; i < PoolSize(); ++i) threads_.emplace_back([this] { io_.run(); });
    Logf("listening on ws://%s/agent (database %s, at most %d connections)", listener_->Address().c_str(),
         IsPostgresUrl(db) ? RedactedUrl(db).c_str() : db.c_str(), limits.maxConnections);
    return {};
  }

  std::string Address() const override { return listener_ ? listener_->Address() : ""; }

  void Stop() override {
    if (stopped_.exchange(true)) return;
    if (verifier_) verifier_->Stop();
    if (lobby_) lobby_->Stop();
    if (cluster_) cluster_->Stop();
    if (listener_) listener_->Stop();
    // Spectators and feeds hold each other until a feed ends.
    if (live_) live_->CloseAll();
    guard_.reset();
    io_.stop();
    threads_.clear();  // joins
    workGuard_.reset();
    workThreads_.clear();  // joins once the queued work is done
    siteGuard_.reset();
    site_.stop();
    siteThread_ = {};  // joins
    spectateGuard_.reset();
    spectate_.stop();
    spectateThread_ = {};  // joins
    if (lobby_) lobby_->Release();
  }

 private:
  net::io_context io_;
  net::io_context work_;
  PoolScheduler scheduler_;
  net::executor_work_guard<net::io_context::executor_type> guard_;
  net::executor_work_guard<net::io_context::executor_type> workGuard_;
  std::vector<std::jthread> workThreads_;
  net::io_context site_;
  net::executor_work_guard<net::io_context::executor_type> siteGuard_;
  std::jthread siteThread_;
  net::io_context spectate_;
  net::executor_work_guard<net::io_context::executor_type> spectateGuard_;
  std::jthread spectateThread_;
  std::shared_ptr<OnlineCount> online_;
  std::shared_ptr<LiveMatches> live_;
  std::unique_ptr<VersionManifest> manifest_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<GhostVerifier> verifier_;  // uses storage_
  std::shared_ptr<Lobby> lobby_;
  std::shared_ptr<Cluster> cluster_;  // --cluster only
  std::shared_ptr<Listener> listener_;
  std::vector<std::jthread> threads_;
  std::atomic<bool> stopped_{false};
};

}  // namespace

Result<std::unique_ptr<Server>> Server::Start(const Options& options, SteadyNow onlineClock) {
  auto s = std::make_unique<Running>(std::move(onlineClock));
  if (Error e = s->Init(options)) return Fail(e);
  return std::unique_ptr<Server>(std::move(s));
}

}  // namespace strelvane::server
