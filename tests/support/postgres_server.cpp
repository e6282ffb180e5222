/*
 * Sets up a throwaway PostgreSQL cluster for tests and controls its server. The constructor finds
 * the programs, reserves a port, runs initdb and calls Start; the first step that fails writes
 * error_ and ends the setup. Every cluster program goes through RunProgram, which switches user
 * when the tests run as root. Conninfo builds the connection string that both the readiness check
 * and CreateDatabase use, so port_ must be set before either.
 */
#include "support/postgres_server.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "support/process.h"
#include "support/tcp.h"
#include "support/wait.h"

namespace strelvane::support {
namespace {

namespace fs = std::filesystem;

// The newest installed PostgreSQL's programs; empty when there is none.
std::string PostgresBin() {
  std::string best;
  int bestVersion = -1;
  std::error_code ec;
  // With ec passed in, a missing directory gives an empty loop instead of an exception.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    // Only names made of digits reach std::stoi: "16" passes, "16.old" is skipped.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (!fs::exists(entry.path() / "bin" / "initdb")) continue;
    // Versions compare as numbers, because as text "9" would beat "16".
    if (const int v = std::stoi(name); v > bestVersion) {
      bestVersion = v;
      best = (entry.path() / "bin").string();
    }
  }
  return best;
}

// What runs a program as the "postgres" user when this process is root.
std::vector<std::string> AsPostgres() {
  if (geteuid() != 0) return {};
  for (const char* runuser : {"/usr/sbin/runuser", "/sbin/runuser"}) {
    if (fs::exists(runuser)) return {runuser, "-u", "postgres", "--"};
  }
  // A path that cannot run makes RunProgram return false, instead of starting the programs as
  // root.
  return {"/nonexistent/runuser"};
}

}  // namespace

PostgresServer::PostgresServer() : bin_(PostgresBin()) {
  if (bin_.empty()) {
    error_ = "no PostgreSQL server programs in /usr/lib/postgresql/*/bin (scripts/setup installs them)";
    return;
  }
  // initdb will run as postgres and must be able to write into this folder, so ownership changes
  // first.
  if (geteuid() == 0 &&
      Process(dir_.path(), "chown", "/bin/chown", {"postgres:", dir_.path().string()}).Wait(kPatience) != 0) {
    error_ = "cannot give " + dir_.path().string() + " to the postgres user";
    return;
  }
  const int fd = ListenLoopback(port_);
  if (fd < 0) {
    error_ = "no free port";
    return;
  }
  close(fd);  // free again for the server, which binds it at once
  if (!RunProgram("initdb", bin_ + "/initdb",
                  {"-D", (dir_ / "data").string(), "-U", "postgres", "-A", "trust", "-E", "UTF8", "--locale=C",
                   "--no-sync", "--no-instructions"})) {
    error_ = "initdb failed: " + dir_.read("initdb.err");
    return;
  }
  if (!Start()) error_ = "the server did not start: " + dir_.read("server.log");
}

PostgresServer::~PostgresServer() {
  if (running_) Stop();
}

// As root, the runuser path becomes the program and the real one moves behind "--": runuser -u
// postgres -- .../initdb -D ...
bool PostgresServer::RunProgram(const std::string& label, const std::string& program,
                                const std::vector<std::string>& args) {
  std::vector<std::string> command = AsPostgres();
  std::string path = program;
  if (!command.empty()) {
    path = command.front();
    command.erase(command.begin());
    command.push_back(program);
  }
  command.insert(command.end(), args.begin(), args.end());
  Process p(dir_.path(), label, path, command);
  return p.started() && p.Wait(kPatience) == 0;
}

std::string PostgresServer::Conninfo(const std::string& db) const {
  return "host=127.0.0.1 port=" + std::to_string(port_) + " user=postgres dbname=" + db;
}

bool PostgresServer::Start() {
  const std::string settings = "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(port_) + " -k " +
                               dir_.path().string() + " -c fsync=off -c max_connections=200";
  // With -W pg_ctl returns without waiting, so readiness is decided by the PQping loop below.
  if (!RunProgram("pg_ctl-start", bin_ + "/pg_ctl",
                  {"-D", (dir_ / "data").string(), "-l", (dir_ / "server.log").string(), "-o", settings, "-W",
                   "start"})) {
    return false;
  }
  running_ = Eventually([&] { return PQping(Conninfo("postgres").c_str()) == PQPING_OK; });
  return running_;
}

bool PostgresServer::Stop() {
  // Cleared before the attempt, so the destructor does not stop the server a second time.
  running_ = false;
  return RunProgram("pg_ctl-stop", bin_ + "/pg_ctl", {"-D", (dir_ / "data").string(), "-m", "fast", "-w", "stop"});
}

std::string PostgresServer::CreateDatabase() {
  // The counter advances even when creation fails, so names run test1, test2 and are not reused.
  const std::string name = "test" + std::to_string(++databases_);
  PGconn* conn = PQconnectdb(Conninfo("postgres").c_str());
  PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
  const bool made = PQresultStatus(r) == PGRES_COMMAND_OK;
  // libpq accepts a null result here, and PQfinish is required even after a failed connection.
  PQclear(r);
  PQfinish(conn);
  if (!made) return {};
  return "postgres://postgres@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

PostgresServer& SharedPostgres() {
  static PostgresServer server;
  return server;
}

}  // namespace strelvane::support
