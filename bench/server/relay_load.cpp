// Load test of the match server's live relay, on loopback: N simulated
// clients (default 200, so 100 concurrent matches) each send "progress" ten
// times a second; every "progress" carries its send time (steady clock) in
// elapsed_ns, so the relayed "peer" shows the latency from "progress" in to
// "peer" out as seen by the clients. Prints p50, p99 and max latency, and the
// server process's CPU use over the measured window.
//
//   relay_load [--server PATH] [--clients N] [--seconds S] [--large N]
//              [--db FILE] [--standing N] [--cluster redis://HOST:PORT --processes P]
//              [--spectators N] [--stalled N]
//
// The server is started as a child process on a port the system assigns and
// stopped at the end; the whole run takes about S + 5 seconds (3 S + 8 with
// spectators, and 45 more with stalled ones).
//
// --cluster starts P server processes (default 3) on that Redis, each on a
// SQLite file of its own (or all on --db, a postgres:// URL), and spreads the
// clients over them so that half of the matches cross processes: clients
// 2k and 2k+1 search with a run length of their own (1 s + k ms), so that
// they meet each other, and sit on two processes for even k, on one for odd
// k. Each process's CPU use and resident memory are printed.
//
// --large N adds N clients (paired among themselves) that answer their
// "start" with results as large as the server takes (64 MiB: 3 million
// values and padding of small numbers, costly to parse), one after another
// without pause, to measure the relay beside that attack. Their results name
// an event the match does not play, so the server reads and decodes every one
// in full and drops it, and their match never ends: they stream for the whole
// window.
//
// --db FILE runs the server on FILE (a copy of it is best: the server writes
// to it) instead of a fresh database, e.g. one of 100,000 matches made by
// fill_matches. --spectators N measures the live feeds: after a window with
// the players alone, N spectators of each match (plain HTTP clients reading
// /api/watch/ID/feed as a browser's EventSource does) join and a second
// window measures the relay beside them; the server's CPU and resident
// memory of both windows give the cost per spectator. --stalled N then opens
// N spectators of the first match that never read, for a third window: the
// server must drop them (its log says so) and its memory must not grow with
// what they do not read. --standing N adds N threads that ask /api/standing one
// request after another (a new connection each, as a browser or the tool
// does) and prints the latency of those answers.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "match/catalogue.h"
#include "proto/codec.h"
#include "sys/open_files.h"
#include "sys/thread_priority.h"

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace strelvane;

namespace {

struct Stats {
  std::vector<int64_t> latencyNs;
  uint64_t sent = 0;
  uint64_t skipped = 0;  // a tick found the previous write still in flight
  uint64_t large = 0;    // large results written
  int matched = 0;
  int started = 0;
  int failed = 0;
  bool measuring = false;
};

// Cluster runs: each pair searches with values of its own (see --cluster).
bool gPinnedPairs = false;

class SimClient : public std::enable_shared_from_this<SimClient> {
 public:
  // `large`: the text this client streams once its event starts; null for
  // a client that plays.
  SimClient(net::io_context& io, Stats& stats, tcp::endpoint ep, int index,
            std::shared_ptr<const std::string> large = nullptr)
      : ws_(io), timer_(io), stats_(stats), ep_(ep), index_(index), large_(std::move(large)) {}

  void Start() {
    beast::get_lowest_layer(ws_).async_connect(ep_, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->Fail("connect", ec);
      beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true));
      self->ws_.async_handshake("127.0.0.1", "/agent", [self](beast::error_code e) {
        if (e) return self->Fail("handshake", e);
        self->Hello();
      });
    });
  }

  net::any_io_executor Executor() { return ws_.get_executor(); }

  void Stop() {
    stopped_ = true;
    timer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  void Fail(const char* what, beast::error_code ec) {
    if (stopped_) return;
    stopped_ = true;
    ++stats_.failed;
    fprintf(stderr, "client %d: %s: %s\n", index_, what, ec.message().c_str());
  }

  void Hello() {
    proto::Msg h;
    h.Type = "hello";
    h.Hello.emplace();
    h.Hello->Version = proto::kProtocolVersion;
    h.Hello->Name = (large_ ? "large" : "load") + std::to_string(index_);
    h.Hello->Machine = h.Hello->Name;
    h.Hello->Threads = 1;
    h.Hello->NumCPU = 1;
    h.Hello->Bench = match::BenchVersion();
    proto::Msg s;
    s.Type = "search";
    s.Search = proto::SearchReq{{}, 0, "casual"};
    if (gPinnedPairs) {
      s.Search = proto::SearchReq{std::chrono::seconds(1) + std::chrono::milliseconds(index_ / 2), 1, "casual"};
    }
    Write(std::make_shared<std::string>(proto::Encode(h)));
    pendingSearch_ = std::make_shared<std::string>(proto::Encode(s));
    Read();
  }

  void Write(std::shared_ptr<std::string> text) {
    writing_ = true;
    ws_.async_write(net::buffer(*text), [self = shared_from_this(), text](beast::error_code ec, size_t) {
      self->writing_ = false;
      if (ec) return self->Fail("write", ec);
      if (self->pendingSearch_) {
        auto next = std::move(self->pendingSearch_);
        self->pendingSearch_.reset();
        self->Write(next);
      }
    });
  }

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Fail("read", ec);
      self->OnMessage();
      self->Read();
    });
  }

  void OnMessage() {
    auto msg = proto::Decode(beast::buffers_to_string(buffer_.data()));
    buffer_.consume(buffer_.size());
    if (!msg) return;
    if (msg->Type == "match") {
      ++stats_.matched;
    } else if (msg->Type == "start" && msg->Start && large_) {
      Flood();
    } else if (msg->Type == "start" && msg->Start) {
      ++stats_.started;
      event_ = msg->Start->Event.Name;
      // Spread the clients over the 100 ms period.
      timer_.expires_after(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 99)(rng_)));
      timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->Tick();
      });
    } else if (msg->Type == "peer" && msg->Progress && stats_.measuring) {
      const int64_t now = Clock::now().time_since_epoch().count();
      stats_.latencyNs.push_back(now - msg->Progress->Elapsed.count());
    }
  }

  void Flood() {
    if (stopped_) return;
    ws_.async_write(net::buffer(*large_), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Fail("write", ec);
      ++self->stats_.large;
      self->Flood();
    });
  }

  void Tick() {
    if (stopped_) return;
    next_ = next_ == Clock::time_point{} ? Clock::now() : next_;
    next_ += std::chrono::milliseconds(100);
    if (writing_) {
      ++stats_.skipped;
    } else {
      proto::Msg p;
      p.Type = "progress";
      p.Progress = proto::Progress{event_, 0, ++chunks_, Clock::now().time_since_epoch(),
                                   proto::Tele{42.5, 3400.0, std::nullopt}};
      if (stats_.measuring) ++stats_.sent;
      Write(std::make_shared<std::string>(proto::Encode(p)));
    }
    timer_.expires_at(next_);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Tick();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer timer_;
  beast::flat_buffer buffer_;
  Stats& stats_;
  tcp::endpoint ep_;
  int index_;
  std::shared_ptr<const std::string> large_;
  std::mt19937 rng_{static_cast<unsigned>(index_)};
  std::string event_;
  std::shared_ptr<std::string> pendingSearch_;
  uint64_t chunks_ = 0;
  Clock::time_point next_{};
  bool writing_ = false;
  bool stopped_ = false;
};

// utime + stime of a process, in clock ticks.
// VmRSS of a process, in KiB; 0 when unknown.
long ResidentKiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return atol(line.c_str() + 6);
  }
  return 0;
}

// The window of the stalled spectators: long enough for the frames they do
// not read to fill their sockets and for the server's write timeout (10 s)
// or its queue bound to drop them, at a match's pace (about 3 KB a second).
constexpr int kStalledSeconds = 45;

// One spectator of a live feed: an HTTP GET of the feed read to its end, or,
// `stalled`, never read after the request (with a small receive buffer, so
// that the server's side fills soon).
class Spectator : public std::enable_shared_from_this<Spectator> {
 public:
  Spectator(net::io_context& io, tcp::endpoint ep, std::string target, bool stalled)
      : socket_(io), ep_(ep), request_("GET " + target + " HTTP/1.1\r\nHost: bench\r\n\r\n"), stalled_(stalled) {}

  void Start() {
    socket_.open(ep_.protocol());
    if (stalled_) socket_.set_option(net::socket_base::receive_buffer_size(4096));
    socket_.async_connect(ep_, [self = shared_from_this()](boost::system::error_code ec) {
      if (ec) return self->Done();
      net::async_write(self->socket_, net::buffer(self->request_), [self](boost::system::error_code e, size_t) {
        if (e) return self->Done();
        if (!self->stalled_) self->Read();
      });
    });
  }

  void Stop() {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

  size_t received() const { return received_; }
  bool ended() const { return ended_; }
  // The state frame has come: the feed took this spectator.
  bool joined() const { return joined_; }

 private:
  void Read() {
    socket_.async_read_some(net::buffer(buf_), [self = shared_from_this()](boost::system::error_code ec, size_t n) {
      if (ec) return self->Done();
      if (!self->joined_ && std::string_view(self->buf_.data(), n).find("event: state") != std::string_view::npos) {
        self->joined_ = true;
      }
      self->received_ += n;
      self->Read();
    });
  }
  void Done() { ended_ = true; }

  tcp::socket socket_;
  tcp::endpoint ep_;
  std::string request_;
  bool stalled_;
  std::array<char, 16384> buf_{};
  size_t received_ = 0;
  bool joined_ = false;
  bool ended_ = false;
};

// How many lines of the server's log hold `text`.
int LogCount(const std::string& log, std::string_view text) {
  std::ifstream f(log);
  std::string line;
  int n = 0;
  while (std::getline(f, line)) n += line.find(text) != std::string::npos;
  return n;
}

long CpuTicks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  size_t pos = close + 2;
  while (pos < stat.size()) {
    size_t sp = stat.find(' ', pos);
    if (sp == std::string::npos) sp = stat.size();
    fields.push_back(stat.substr(pos, sp - pos));
    pos = sp + 1;
  }
  // Fields after the name start at "state" (field 3); utime is 14, stime 15.
  return fields.size() > 12 ? std::stol(fields[11]) + std::stol(fields[12]) : 0;
}

double Percentile(std::vector<int64_t>& v, double p) {
  if (v.empty()) return 0;
  size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return static_cast<double>(v[k]) / 1e6;
}

// Asks /api/standing again and again until `stop`, keeping the latency of
// each whole answer (connect to the server closing) while `measuring`.
void AskStanding(const tcp::endpoint& ep, const std::atomic<bool>& measuring, std::stop_token stop,
                 std::vector<int64_t>& latencyNs, int& failed) {
  const std::string request =
      "GET /api/standing?event=hash-single&cpu=CPU%20model%203&rate=150 HTTP/1.1\r\n"
      "Host: bench\r\nConnection: close\r\n\r\n";
  net::io_context io;
  while (!stop.stop_requested()) {
    const auto t = Clock::now();
    boost::system::error_code ec;
    tcp::socket socket(io);
    socket.connect(ep, ec);
    if (!ec) net::write(socket, net::buffer(request), ec);
    std::string answer;
    char buf[4096];
    while (!ec) {
      const size_t n = socket.read_some(net::buffer(buf), ec);
      answer.append(buf, n);
    }
    const bool ok = ec == net::error::eof && answer.starts_with("HTTP/1.1 200");
    if (!measuring) continue;
    if (!ok) ++failed;
    latencyNs.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t).count());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string serverPath = (std::filesystem::path(argv[0]).parent_path() / ".." / "bin" / "zentrik-server").string();
  int clients = 200;
  int seconds = 20;
  int large = 0;
  int standing = 0;
  std::string db;
  std::string cluster;
  int processes = 3;
  int spectators = 0;
  int stalled = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--server")) serverPath = argv[i + 1];
    else if (!strcmp(argv[i], "--clients")) clients = std::max(2, atoi(argv[i + 1]) / 2 * 2);
    else if (!strcmp(argv[i], "--seconds")) seconds = std::max(1, atoi(argv[i + 1]));
    else if (!strcmp(argv[i], "--large")) large = std::max(0, atoi(argv[i + 1]) / 2 * 2);
    else if (!strcmp(argv[i], "--standing")) standing = std::max(0, atoi(argv[i + 1]));
    else if (!strcmp(argv[i], "--db")) db = argv[i + 1];
    else if (!strcmp(argv[i], "--cluster")) cluster = argv[i + 1];
    else if (!strcmp(argv[i], "--processes")) processes = std::max(1, atoi(argv[i + 1]));
    else if (!strcmp(argv[i], "--spectators")) spectators = std::max(0, atoi(argv[i + 1]));
    else if (!strcmp(argv[i], "--stalled")) stalled = std::max(0, atoi(argv[i + 1]));
  }
  if (cluster.empty()) processes = 1;
  if (spectators > 0 && processes > 1) {
    // A match's feed lives on the process that runs it.
    fprintf(stderr, "--spectators measures one server process: leave out --cluster\n");
    return 2;
  }
  sys::raiseOpenFileLimit();
  gPinnedPairs = processes > 1;
  auto dir = std::filesystem::temp_directory_path() / ("relay-load-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<pid_t> pids;
  std::vector<tcp::endpoint> eps;
  for (int p = 0; p < processes; ++p) {
    const std::string log = (dir / ("server" + std::to_string(p) + ".log")).string();
    const std::string file = db.empty() ? (dir / ("z" + std::to_string(p) + ".db")).string() : db;
    std::vector<std::string> args{serverPath, "--listen", "127.0.0.1:0", "--db", file, "--lead-in", "0s",
                                  "--duration", "60s", "--runs", spectators > 0 ? "2" : "1",
                                  "--events", "hash-single", "--verify-sample", "0", "--max-pending-per-address", "0",
                                  "--spectators-per-match", "100000", "--spectators", "100000"};
    if (!cluster.empty()) {
      args.push_back("--cluster");
      args.push_back(cluster);
    }
    std::vector<char*> argvs;
    for (auto& a : args) argvs.push_back(a.data());
    argvs.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      FILE* f = freopen(log.c_str(), "w", stderr);
      (void)f;
      execv(serverPath.c_str(), argvs.data());
      _exit(127);
    }
    pids.push_back(pid);
    std::string address;
    for (int i = 0; i < 100 && address.empty(); ++i) {
      usleep(100'000);
      std::ifstream f(log);
      std::string line;
      while (std::getline(f, line)) {
        auto at = line.find("listening on ws://");
        if (at != std::string::npos) address = line.substr(at + 18, line.find('/', at + 18) - at - 18);
      }
    }
    if (address.empty()) {
      fprintf(stderr, "server did not start (%s)\n", serverPath.c_str());
      for (pid_t started : pids) kill(started, SIGTERM);
      return 1;
    }
    auto colon = address.rfind(':');
    eps.emplace_back(net::ip::make_address(address.substr(0, colon)),
                     static_cast<unsigned short>(std::stoi(address.substr(colon + 1))));
  }
  const tcp::endpoint ep = eps.front();

  net::io_context io;
  net::io_context bigIo;
  std::jthread bigThread;
  Stats stats;
  Stats bigStats;  // the large clients', on their thread
  std::vector<std::shared_ptr<SimClient>> sims;
  if (large > 0) {
    // The server's largest result (64 MiB at the bench's run length), less
    // room for the message's own bytes.
    constexpr size_t kLargest = (size_t{64} << 20) - 1024;
    auto text = std::make_shared<std::string>(R"({"type":"result","result":{"event":"elsewhere","runs":[{"values":[)");
    text->reserve(kLargest);
    for (int i = 0; i < 3'000'000; ++i) *text += i == 0 ? "0" : ",0";
    *text += R"(]}]},"pad":[0)";
    while (text->size() + 4 < kLargest) *text += ",0";
    *text += "]}";
    for (int i = 0; i < large; ++i) {
      sims.push_back(std::make_shared<SimClient>(bigIo, bigStats, ep, clients + i, text));
      sims.back()->Start();
    }
    // Their own thread: masking their writes must not delay the measured
    // clients. They pair among themselves before the others arrive.
    bigThread = std::jthread([&bigIo] {
      auto guard = net::make_work_guard(bigIo);
      bigIo.run();
    });
    usleep(500'000);
  }
  for (int i = 0; i < clients; ++i) {
    // Pair k = i / 2: across two processes for even k, on one for odd k.
    const size_t k = static_cast<size_t>(i / 2);
    const size_t process = (k % 2 == 0 ? k + static_cast<size_t>(i % 2) : k) % eps.size();
    sims.push_back(std::make_shared<SimClient>(io, stats, eps[process], i));
    sims.back()->Start();
  }
  std::atomic<bool> standingMeasured{false};
  std::vector<std::vector<int64_t>> standingNs(standing);
  std::vector<int> standingFailed(standing);
  std::vector<std::jthread> askers;
  for (int i = 0; i < standing; ++i) {
    askers.emplace_back([&, i](std::stop_token stop) {
      AskStanding(ep, standingMeasured, stop, standingNs[i], standingFailed[i]);
    });
  }
  // Warm-up: connections, pairing, first progress.
  io.run_for(std::chrono::seconds(3));
  // One measured window: the relay's latencies, each server process's CPU
  // (per cent of one core) and its memory at the end.
  struct Window {
    std::vector<int64_t> latencyNs;
    std::vector<double> cpu;
    std::vector<long> rss;
    double wall = 0;
    uint64_t sent = 0;
  };
  auto measure = [&](int secs) {
    Window w;
    stats.latencyNs.clear();
    stats.sent = 0;
    std::vector<long> ticks0;
    for (pid_t pid : pids) ticks0.push_back(CpuTicks(pid));
    const auto t0 = Clock::now();
    stats.measuring = true;
    standingMeasured = true;
    io.run_for(std::chrono::seconds(secs));
    stats.measuring = false;
    standingMeasured = false;
    w.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    for (size_t p = 0; p < pids.size(); ++p) {
      w.cpu.push_back(static_cast<double>(CpuTicks(pids[p]) - ticks0[p]) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
                      w.wall * 100);
      w.rss.push_back(ResidentKiB(pids[p]));
    }
    w.latencyNs = stats.latencyNs;
    w.sent = stats.sent;
    return w;
  };
  Window alone = measure(seconds);
  // Spectators read on a thread of their own, below the others: in real
  // life they read on other machines, and their reading here must not delay
  // the simulated players, whose latencies are measured.
  const std::string log = (dir / "server0.log").string();
  net::io_context watchIo;
  auto watchGuard = net::make_work_guard(watchIo);
  std::jthread watchThread([&watchIo] {
    sys::lowerThreadPriority(10);
    watchIo.run();
  });
  std::vector<std::shared_ptr<Spectator>> watchers;
  Window watched;
  Window stalledWindow;
  int joined = 0;
  int dropped = 0;
  if (spectators > 0) {
    // Matches are numbered from 1 in a fresh database, one per pair.
    const int matches = clients / 2;
    for (int m = 1; m <= matches; ++m) {
      for (int i = 0; i < spectators; ++i) {
        watchers.push_back(std::make_shared<Spectator>(watchIo, ep, "/api/watch/" + std::to_string(m) + "/feed", false));
        net::post(watchIo, [w = watchers.back()] { w->Start(); });
      }
    }
    io.run_for(std::chrono::seconds(2));
    // Read from here once the spectators' thread has stopped (see below).
    std::atomic<int> joinedNow{0};
    net::post(watchIo, [&] {
      for (auto& w : watchers) joinedNow += w->joined();
    });
    io.run_for(std::chrono::milliseconds(100));
    joined = joinedNow;
    watched = measure(seconds);
    if (stalled > 0) {
      std::vector<std::shared_ptr<Spectator>> stuck;
      for (int i = 0; i < stalled; ++i) {
        stuck.push_back(std::make_shared<Spectator>(watchIo, ep, "/api/watch/1/feed", true));
        net::post(watchIo, [w = stuck.back()] { w->Start(); });
      }
      stalledWindow = measure(kStalledSeconds);
      dropped = LogCount(log, "spectator dropped");
      net::post(watchIo, [stuck] {
        for (auto& w : stuck) w->Stop();
      });
    }
    net::post(watchIo, [&watchers] {
      for (auto& w : watchers) w->Stop();
    });
  }
  watchGuard.reset();
  watchIo.stop();
  watchThread.join();
  askers.clear();  // stops and joins
  const double wall = alone.wall;
  stats.latencyNs = alone.latencyNs;
  stats.sent = alone.sent;
  for (auto& s : sims) net::post(s->Executor(), [s] { s->Stop(); });
  io.run_for(std::chrono::milliseconds(500));
  bigIo.stop();
  if (bigThread.joinable()) bigThread.join();
  for (pid_t pid : pids) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  std::filesystem::remove_all(dir);

  const size_t received = stats.latencyNs.size();
  printf("clients %d (+%d large), matches %d, started %d, failed %d, window %.1f s\n", clients, large,
         stats.matched / 2,
         stats.started, stats.failed, wall);
  printf("progress sent %llu (%.0f/s), peer received %zu, ticks skipped %llu\n",
         static_cast<unsigned long long>(stats.sent), static_cast<double>(stats.sent) / wall, received,
         static_cast<unsigned long long>(stats.skipped));
  printf("relay latency p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", Percentile(stats.latencyNs, 0.50),
         Percentile(stats.latencyNs, 0.99), Percentile(stats.latencyNs, 1.0));
  if (large > 0) printf("large results written %llu\n", static_cast<unsigned long long>(bigStats.large));
  int standingFailures = 0;
  if (standing > 0) {
    std::vector<int64_t> all;
    for (int i = 0; i < standing; ++i) {
      all.insert(all.end(), standingNs[i].begin(), standingNs[i].end());
      standingFailures += standingFailed[i];
    }
    const size_t answers = all.size();
    printf("standing answers %zu (%.0f/s, %d failed), latency p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", answers,
           static_cast<double>(answers) / wall, standingFailures, Percentile(all, 0.50), Percentile(all, 0.99),
           Percentile(all, 1.0));
  }
  for (size_t p = 0; p < pids.size(); ++p) {
    printf("server %zu CPU %.1f%% of one core, resident %ld KiB (%d hardware threads)\n", p, alone.cpu[p],
           alone.rss[p], static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
  }
  if (spectators > 0) {
    const int n = static_cast<int>(watchers.size());
    printf("with %d spectators (%d per match, %d joined): relay p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", n,
           spectators, joined, Percentile(watched.latencyNs, 0.50), Percentile(watched.latencyNs, 0.99),
           Percentile(watched.latencyNs, 1.0));
    printf("server CPU %.1f%% of one core, RSS %ld KiB: per spectator %.4f%% of one core and %.1f KiB\n",
           watched.cpu[0], watched.rss[0], (watched.cpu[0] - alone.cpu[0]) / n,
           static_cast<double>(watched.rss[0] - alone.rss[0]) / n);
    size_t bytes = 0;
    for (auto& w : watchers) bytes += w->received();
    printf("spectators received %.1f MiB in all\n", static_cast<double>(bytes) / (1 << 20));
    if (stalled > 0) {
      printf("with %d stalled spectators: %d dropped by the server; relay p99 %.3f ms; RSS %ld KiB (%+ld KiB)\n",
             stalled, dropped, Percentile(stalledWindow.latencyNs, 0.99), stalledWindow.rss[0],
             stalledWindow.rss[0] - watched.rss[0]);
    }
  }
  return stats.failed == 0 && standingFailures == 0 && received > 0 ? 0 : 1;
}
