#!/usr/bin/env bash
# The Windows build (scripts/windows) checked under Wine against this Linux
# build:
#   - its own tests (the platform layer, the running program's swap) through
#     its ctest;
#   - strelvane.exe --version and -h print what the Linux client prints;
#   - strelvane-tool.exe gives the Linux build's chunk values for every
#     workload, and each build's hash chain confirms the other's runs;
#   - strelvane.exe plays a whole match with a Linux client through the Linux
#     server on loopback, and the server accepts the results of both;
#   - strelvane.exe --replay FILE --snapshot 30s prints the Linux client's
#     text for the recording of that match;
#   - strelvane.exe refuses a wss server whose certificate nothing trusts,
#     and gets past the handshake once SSL_CERT_FILE names it.
#
# usage: wine_check.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/strelvane-wine.XXXXXX")
server_pid=""
tls_pid=""
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; fi
  if [[ -n $tls_pid ]]; then kill "$tls_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== ${SECONDS}s: $*"; }

# Both builds take the machine's own time zone (Windows' C library reads TZ
# its own way, so none is set here).
unset TZ
export WINEPREFIX=$windows/wine WINEDEBUG=-all
wine=$(command -v wine || command -v wine64) || fail "Wine is not installed (scripts/windows installs it)"
client_linux=$linux/bin/strelvane
tool_linux=$linux/bin/strelvane-tool
client_windows=$windows/bin/strelvane.exe
tool_windows=$windows/bin/strelvane-tool.exe
for program in "$client_windows" "$tool_windows"; do
  [[ -f $program ]] || fail "$program is missing: run scripts/windows"
done

step "the Wine prefix"
"$wine" cmd /c exit >/dev/null 2>&1 || fail "Wine cannot start a program in $WINEPREFIX"

step "the Windows build's own tests"
ctest --test-dir "$windows" --output-on-failure -j "$(nproc)" || fail "a test of the Windows build failed"

step "--version and -h"
for flag in --version -h; do
  "$client_linux" "$flag" >"$work/linux.txt"
  "$wine" "$client_windows" "$flag" >"$work/windows.txt" || fail "strelvane.exe $flag: status $?"
  diff -u "$work/linux.txt" "$work/windows.txt" || fail "strelvane.exe $flag prints another text"
done

step "the engine's chunk values and hash chains"
for kind in prime memlat membw bigmem hash compress web; do
  "$tool_linux" run "$kind" --duration 0.2s --seed 7 --run 1 --values >"$work/linux.json"
  "$wine" "$tool_windows" run "$kind" --duration 0.2s --seed 7 --run 1 --values >"$work/windows.json" ||
    fail "strelvane-tool.exe run $kind: status $?"
  # Each build ran for the same time, not the same count: the values of the
  # chunks both computed must be equal.
  same=$(jq -n --slurpfile a "$work/linux.json" --slurpfile b "$work/windows.json" '
    ($a[0].values | length) as $n | ($b[0].values | length) as $m |
    ([$n, $m] | min) as $k |
    if $k > 0 and $a[0].values[:$k] == $b[0].values[:$k] then $k else -1 end')
  ((same > 0)) || fail "$kind: the chunk values differ between the builds"
  echo "$kind: $same chunk values equal"
done
"$tool_linux" solo --duration 0.2s --runs 1 --json "$work/solo-linux.json" --values --server ws://127.0.0.1:1/agent >/dev/null
"$wine" "$tool_windows" solo --duration 0.2s --runs 1 --json "$work/solo-windows.json" --values \
  --server ws://127.0.0.1:1/agent >/dev/null || fail "strelvane-tool.exe solo: status $?"
"$wine" "$tool_windows" chain "$work/solo-linux.json" | tail -n1 | grep -q '^8 of 8 runs confirmed' ||
  fail "strelvane-tool.exe does not confirm the Linux build's hash chains"
"$tool_linux" chain "$work/solo-windows.json" | tail -n1 | grep -q '^8 of 8 runs confirmed' ||
  fail "strelvane-tool does not confirm the Windows build's hash chains"

step "a match against a Linux client through the Linux server"
"$linux/bin/zentrik-server" --listen 127.0.0.1:0 --db "$work/zentrik.db" --duration 1s --runs 1 --lead-in 1s \
  --ghosts "$work/none" \
  2>"$work/server.log" &
server_pid=$!
port=""
for _ in $(seq 600); do
  port=$(sed -n 's#.*listening on ws://127.0.0.1:\([0-9]*\)/agent.*#\1#p' "$work/server.log" | head -n1)
  [[ -n $port ]] && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server ended: $(cat "$work/server.log")"
  sleep 0.1
done
[[ -n $port ]] || fail "the server does not listen"
server=ws://127.0.0.1:$port/agent
mkdir -p "$work/home"
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
  "$client_linux" --play --name linux --machine debian --duration 1s --runs 1 --server "$server" \
  --record "$work/match.rec" >"$work/linux-client.txt" 2>&1 &
linux_client=$!
"$wine" "$client_windows" --play --name w --machine wine --duration 1s --runs 1 --server "$server" \
  >"$work/windows-client.txt" 2>&1 || {
  cat "$work/windows-client.txt"
  fail "strelvane.exe --play: status $?"
}
wait "$linux_client" || {
  cat "$work/linux-client.txt"
  fail "the Linux client: status $?"
}
match=$(curl -fsS "http://127.0.0.1:$port/api/match/1") || fail "the server stored no match"
echo "$match" | jq -e '
  [.players[].hello.name] == ["linux", "w"] or [.players[].hello.name] == ["w", "linux"]' >/dev/null ||
  fail "match 1 is not the two clients': $match"
echo "$match" | jq -e '.verdict.events | length == 8 and all(.[]; .errors == ["", ""])' >/dev/null ||
  fail "the server did not accept every result: $match"

step "the match's recording played back"
for size in 120x36 80x24; do
  "$client_linux" --replay "$work/match.rec" --snapshot 30s --size "$size" >"$work/linux.txt"
  "$wine" "$client_windows" --replay "$work/match.rec" --snapshot 30s --size "$size" >"$work/windows.txt" ||
    fail "strelvane.exe --replay: status $?"
  # The match's local time names its zone as each system does ("CET" on
  # Linux is "UTC+1" on Windows, which names zones in full): the padding and
  # the zone are left out of the comparison.
  for side in linux windows; do
    sed -E 's/ *(\x1b\[[0-9;]*m)?[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} [^ \x1b]*/ (date)/' \
      "$work/$side.txt" >"$work/$side.masked"
  done
  diff -u "$work/linux.masked" "$work/windows.masked" ||
    fail "strelvane.exe --replay --snapshot 30s --size $size differs"
done
step "a wss server with a certificate nothing trusts"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -days 1 -keyout "$work/tls.key" -out "$work/tls.pem" 2>/dev/null
openssl s_server -accept 127.0.0.1:0 -cert "$work/tls.pem" -key "$work/tls.key" -WWW >"$work/tls.log" 2>&1 &
tls_pid=$!
tls_port=""
for _ in $(seq 600); do
  tls_port=$(sed -n 's/^ACCEPT .*:\([0-9]*\)$/\1/p' "$work/tls.log")
  [[ -n $tls_port ]] && break
  sleep 0.1
done
[[ -n $tls_port ]] || fail "openssl s_server does not listen: $(cat "$work/tls.log")"
play_tls() {
  "$wine" "$client_windows" --play --name w --machine wine --duration 1s --runs 1 \
    --server "wss://127.0.0.1:$tls_port/agent" >"$work/tls-client.txt" 2>&1 && fail "strelvane.exe played against openssl"
  return 0
}
play_tls
grep -q "certificate verify failed" "$work/tls-client.txt" ||
  fail "an untrusted certificate was not refused: $(cat "$work/tls-client.txt")"
SSL_CERT_FILE=$work/tls.pem play_tls
grep -q "certificate verify failed" "$work/tls-client.txt" &&
  fail "a trusted certificate was refused: $(cat "$work/tls-client.txt")"
echo "all Wine checks passed in ${SECONDS}s"
