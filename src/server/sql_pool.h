// A bounded set of connections to one database, opened when first needed
// and shared by the threads that call storage: each call has one connection
// to itself. A call that finds the database away (kDatabaseAway) is run once
// more, on a new connection, after a short pause; one that the database
// ended for a conflict with another (kTransactionConflict), once more at
// once. A second failure is the call's answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "server/sql.h"

namespace strelvane::server {

class SqlPool {
 public:
  using Opener = std::function<Result<std::unique_ptr<SqlConnection>>()>;
  // At most `size` connections (at least one), each made by `open`.
  SqlPool(Opener open, int size, std::chrono::milliseconds pause);
  SqlPool(const SqlPool&) = delete;
  SqlPool& operator=(const SqlPool&) = delete;

  // fn(SqlConnection&) returning an Error or a Result<T>, with a connection
  // of its own; waits while every connection is in use.
  template <typename F>
  auto Run(F&& fn) -> std::invoke_result_t<F&, SqlConnection&> {
    using R = std::invoke_result_t<F&, SqlConnection&>;
    for (int attempt = 0;; ++attempt) {
      auto c = Take();
      if (!c) {
        if (attempt > 0 || !c.error().Is(kDatabaseAway)) return Failed<R>(c.error());
        Pause();
        continue;
      }
      R r = fn(**c);
      const Error err = ErrorOf(r);
      const bool away = err.Is(kDatabaseAway);
      Give(std::move(*c), away);
      if (attempt > 0 || !(away || err.Is(kTransactionConflict))) return r;
      if (away) Pause();
    }
  }

 private:
  static Error ErrorOf(const Error& e) { return e; }
  template <typename T>
  static Error ErrorOf(const Result<T>& r) {
    return r ? Error() : r.error();
  }
  template <typename R>
  static R Failed(const Error& e) {
    if constexpr (std::is_same_v<R, Error>) {
      return e;
    } else {
      return Fail(e);
    }
  }

  Result<std::unique_ptr<SqlConnection>> Take();
  // Back to the idle ones, or closed when it was lost.
  void Give(std::unique_ptr<SqlConnection> c, bool away);
  void Pause() const;

  Opener open_;
  const int size_;
  const std::chrono::milliseconds pause_;
  std::mutex mu_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<SqlConnection>> idle_;
  int opened_ = 0;  // idle and in use
};

}  // namespace strelvane::server
