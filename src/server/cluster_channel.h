// The two channels of a match whose players sit on different processes, and
// what travels on them. The process of player 0 runs the match; the process
// of player 1 forwards its player's messages on `zentrik:match:<pair>:to-runner`
// and receives what the match sends it on `zentrik:match:<pair>:to-1`.
//
// Each message is one line "<kind> <argument>" and, after a line feed, a
// body (a wire message in its JSON form, or nothing).
// To the runner: "ready" (subscribed, its player claimed), "gone" (its player
// no longer waits), "msg <age in µs>" (a message of the player, read that long
// before it was forwarded), "closed" (the connection ended).
// To the forwarder: "sync" (answer "ready" when subscribed), "gone" (the
// match will not start), "send" and "peer" (a message for the player),
// "expect <maxBytes> <maxRuns> <maxValues> <maxReadings>" (the result bounds),
// "close" (close the connection), "over" (the verdict was sent: the player
// goes back to the lobby).
#pragma once

#include <string>
#include <string_view>

namespace strelvane::server {

std::string ToRunner(const std::string& pair);
std::string ToPlayer1(const std::string& pair);

struct Envelope {
  std::string kind;
  std::string argument;
  std::string body;
};

std::string Wrap(std::string_view kind, std::string_view argument = {}, std::string_view body = {});
Envelope Unwrap(std::string_view payload);

}  // namespace strelvane::server
