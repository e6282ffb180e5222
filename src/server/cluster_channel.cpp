/*
 * Names the two channels of a match and packs its messages so that the first line feed ends the
 * head and the first space splits it.
 */
#include "server/cluster_channel.h"

namespace strelvane::server {

std::string ToRunner(const std::string& pair) { return "zentrik:match:" + pair + ":to-runner"; }
std::string ToPlayer1(const std::string& pair) { return "zentrik:match:" + pair + ":to-1"; }

std::string Wrap(std::string_view kind, std::string_view argument, std::string_view body) {
  std::string out;
  out.reserve(kind.size() + argument.size() + body.size() + 2);
  out += kind;
  if (!argument.empty()) {
    out += ' ';
    out += argument;
  }
  out += '\n';
  out += body;
  return out;
}

// Later line feeds stay in the body. "msg 120\n{}" gives kind msg, argument 120 and body {};
// without a line feed the body stays empty.
Envelope Unwrap(std::string_view payload) {
  Envelope e;
  const size_t nl = payload.find('\n');
  std::string_view head = payload.substr(0, nl);
  if (nl != std::string_view::npos) e.body = payload.substr(nl + 1);
  const size_t space = head.find(' ');
  e.kind = head.substr(0, space);
  if (space != std::string_view::npos) e.argument = head.substr(space + 1);
  return e;
}

}  // namespace strelvane::server
