// The ws:// connection: the stream template over a plain TCP stream.
#include "agent/ws_stream_conn.h"

namespace strelvane::agent {

std::unique_ptr<WsConn::Impl> NewPlainConn(Target target) {
  return std::make_unique<detail::StreamConn<false>>(std::move(target), nullptr);
}

}  // namespace strelvane::agent
