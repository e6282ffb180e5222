#!/usr/bin/env bash
# package_test.sh BUILD_DIR VERSION: builds the Debian packages of BUILD_DIR
# with cpack in a temporary folder and checks them: lintian finds no error,
# dpkg-deb shows the dependencies and the conffile, and the programs unpacked
# into a temporary root run: the client's --version, strelvane-tool chain on
# a fresh solo file, and the server started with its unit's own command line
# (paths mapped into the root), answering /api/online with the ghosts of its
# package imported. Run as root on a machine that has neither package, both
# are also installed with dpkg, run the same way, and purged, leaving nothing
# behind. The unit passes systemd-analyze verify; the completions and man
# pages know every option the programs' -h lists; a plain `cmake --install`
# writes nothing outside its prefix. A part whose tool is missing is skipped,
# and says so.
set -euo pipefail

build=$(realpath "$1")
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/strelvane-packaging.XXXXXX")
work=$(realpath "$work")
server_pid=""
installed=""
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; fi
  if [[ -n $installed ]]; then dpkg --purge zentrik-server strelvane >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
skip() { echo "SKIP: $*"; }
# Polls `condition` (a command) up to 30 s; what the test waits for is
# visible (a line in a log), the deadline only ends a hung wait.
eventually() {
  for _ in $(seq 300); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

echo "== building the packages"
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack"; exit 1; }
client_deb=$(echo "$work"/out/strelvane_*.deb)
server_deb=$(echo "$work"/out/zentrik-server_*.deb)
[[ -f $client_deb && -f $server_deb ]] || { ls "$work/out"; fail "cpack made no strelvane and zentrik-server .deb"; exit 1; }

echo "== lintian"
if command -v lintian >/dev/null; then
  # lintian warns when it runs as root; the tags are what counts.
  if lintian --fail-on error "$client_deb" "$server_deb" >"$work/lintian.log" 2>&1; then
    grep -v 'root privileges' "$work/lintian.log" || true
  else
    cat "$work/lintian.log"
    fail "lintian reports errors"
  fi
else
  skip "lintian is not installed"
fi

echo "== control data"
control() { dpkg-deb --field "$1" "$2"; }
[[ $(control "$client_deb" Version) == "$version-1" ]] || fail "strelvane version $(control "$client_deb" Version)"
for dep in libc6 libstdc++6 libssl3 libcurl4 libdeflate0; do
  control "$client_deb" Depends | grep -q "\b$dep\b" || fail "strelvane does not depend on $dep"
done
for dep in libc6 libstdc++6 libsqlite3-0 libssl3 systemd; do
  control "$server_deb" Depends | grep -q "\b$dep\b" || fail "zentrik-server does not depend on $dep"
done
dpkg-deb --info "$server_deb" conffiles | grep -qx /etc/zentrik-server/options ||
  fail "/etc/zentrik-server/options is not a conffile"
for script in postinst prerm postrm; do
  dpkg-deb --info "$server_deb" "$script" >/dev/null || fail "zentrik-server has no $script"
done
dpkg-deb --contents "$client_deb" | awk '{print $6}' >"$work/client.files"
dpkg-deb --contents "$server_deb" | awk '{print $6}' >"$work/server.files"
for f in usr/bin/strelvane usr/bin/strelvane-tool usr/share/man/man1/strelvane.1.gz \
    usr/share/man/man1/strelvane-tool.1.gz usr/share/bash-completion/completions/strelvane \
    usr/share/bash-completion/completions/strelvane-tool usr/share/doc/strelvane/copyright \
    usr/share/strelvane/managed-by-package; do
  grep -qx "./$f" "$work/client.files" || fail "strelvane lacks /$f"
done
for f in usr/bin/zentrik-server usr/share/zentrik-server/ghosts/10s-2runs.json \
    usr/share/man/man1/zentrik-server.1.gz usr/share/bash-completion/completions/zentrik-server \
    usr/lib/systemd/system/zentrik-server.service usr/lib/sysusers.d/zentrik-server.conf \
    etc/zentrik-server/options usr/share/doc/zentrik-server/copyright; do
  grep -qx "./$f" "$work/server.files" || fail "zentrik-server lacks /$f"
done
if grep -q '^\./usr/bin/zentrik-server$' "$work/client.files"; then fail "strelvane carries the server"; fi

echo "== unpacked programs"
root="$work/root"
mkdir "$root"
dpkg-deb -x "$client_deb" "$root"
dpkg-deb -x "$server_deb" "$root"
"$root/usr/bin/strelvane" --version | grep -q "v$version" || fail "strelvane --version does not show $version"
# A closed port as the server: solo's standing query fails at once.
"$root/usr/bin/strelvane-tool" solo --duration 100ms --runs 1 --events hash-single --json "$work/solo.json" \
  --server ws://127.0.0.1:1/agent >"$work/solo.log" 2>&1 || { cat "$work/solo.log"; fail "strelvane-tool solo"; }
if "$root/usr/bin/strelvane-tool" chain "$work/solo.json" >"$work/chain.log" 2>&1; then
  grep -q "1 of 1 runs confirmed" "$work/chain.log" || { cat "$work/chain.log"; fail "chain confirmed no run"; }
else
  cat "$work/chain.log"
  fail "strelvane-tool chain"
fi

# server_from_unit ROOT LABEL: starts the server of ROOT ("" for this
# machine's) with its unit's own command line and options file, the database
# folder mapped to a temporary one and a free port, and checks that it
# listens, imports the ghosts of its share folder, keeps its database where
# the unit says, answers /api/online and ends with status 0 at SIGTERM.
server_from_unit() {
  local root=$1 label=$2
  local unit="$root/usr/lib/systemd/system/zentrik-server.service"
  local state="$work/$label-state" log="$work/$label-server.log"
  local exec_start ZENTRIK_SERVER_OPTS word port online status
  exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
  [[ $exec_start == /usr/bin/zentrik-server* ]] || fail "$label: ExecStart runs $exec_start"
  ZENTRIK_SERVER_OPTS=$(. "$root/etc/zentrik-server/options" && echo "$ZENTRIK_SERVER_OPTS")
  [[ -n $ZENTRIK_SERVER_OPTS ]] || fail "$label: the options file sets no ZENTRIK_SERVER_OPTS"
  # systemd splits an unbraced $VAR at white space, as the shell does here.
  local command=() opts=()
  for word in $exec_start; do
    case $word in
      '$ZENTRIK_SERVER_OPTS') read -ra opts <<<"$ZENTRIK_SERVER_OPTS"; command+=("${opts[@]}") ;;
      /usr/*) command+=("$root$word") ;;
      /var/lib/zentrik-server/*) command+=("$state/${word#/var/lib/zentrik-server/}") ;;
      *) command+=("$word") ;;
    esac
  done
  # A free port instead of the shipped one: the last --listen wins.
  command+=(--listen 127.0.0.1:0)
  mkdir "$state"
  "${command[@]}" 2>"$log" &
  server_pid=$!
  listening() { grep -q 'listening on ws://127.0.0.1:[0-9]*/agent' "$log"; }
  if eventually listening; then
    port=$(sed -n 's#.*listening on ws://127.0.0.1:\([0-9]*\)/agent.*#\1#p' "$log" | head -n1)
    grep -q "imported [1-9][0-9]* ghost(s) from $root/usr/share/zentrik-server/ghosts\$" "$log" ||
      fail "$label: the server did not import the packaged ghosts"
    [[ -f $state/zentrik.db ]] || fail "$label: the database is not where the unit's --db puts it"
    if command -v curl >/dev/null; then
      online=$(curl -fsS "http://127.0.0.1:$port/api/online") || fail "$label: /api/online does not answer"
      [[ $online == *online* ]] || fail "$label: /api/online answered $online"
    else
      skip "curl is not installed: /api/online not asked"
    fi
    kill -TERM "$server_pid"
    status=0
    wait "$server_pid" || status=$?
    server_pid=""
    [[ $status -eq 0 ]] || fail "$label: the server ended with status $status after SIGTERM"
  else
    fail "$label: the server never listened"
  fi
  sed "s/^/  $label server: /" "$log"
}

echo "== installed on this machine and purged"
not_installed() { ! dpkg-query -W -f '${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
if [[ $(id -u) -ne 0 ]]; then
  skip "not root: the packages are checked unpacked only"
elif ! not_installed strelvane || ! not_installed zentrik-server; then
  skip "strelvane or zentrik-server is already installed here: left alone"
else
  installed=yes
  if dpkg -i "$client_deb" "$server_deb" >"$work/dpkg-install.log" 2>&1; then
    /usr/bin/strelvane --version | grep -q "v$version" || fail "the installed strelvane --version does not show $version"
    /usr/bin/strelvane-tool chain "$work/solo.json" 2>&1 | grep -q "1 of 1 runs confirmed" ||
      fail "the installed strelvane-tool chain confirmed no run"
    getent passwd zentrik >/dev/null || fail "installing made no zentrik user"
    [[ -f /etc/zentrik-server/options ]] || fail "installing put no /etc/zentrik-server/options"
    [[ -f /usr/lib/systemd/system/zentrik-server.service ]] || fail "installing put no unit"
    server_from_unit "" installed
  else
    cat "$work/dpkg-install.log"
    fail "dpkg -i"
  fi
  if dpkg --purge zentrik-server strelvane >"$work/dpkg-purge.log" 2>&1; then
    installed=""
    for gone in /usr/bin/strelvane /usr/bin/strelvane-tool /usr/bin/zentrik-server /etc/zentrik-server \
        /usr/share/zentrik-server /usr/lib/systemd/system/zentrik-server.service /var/lib/zentrik-server; do
      [[ ! -e $gone ]] || fail "$gone is left after the purge"
    done
    not_installed strelvane && not_installed zentrik-server || fail "dpkg still lists a package after the purge"
  else
    cat "$work/dpkg-purge.log"
    fail "dpkg --purge"
  fi
fi

echo "== the server from its unit's command line"
server_from_unit "$root" unpacked
unit="$root/usr/lib/systemd/system/zentrik-server.service"

echo "== systemd-analyze verify"
if command -v systemd-analyze >/dev/null; then
  # The unit as it would be installed, with its program and options file
  # mapped into the root; verify must print nothing (it reports unknown keys
  # and bad values without failing).
  mkdir "$work/unit"
  sed -e "s#/usr/bin/zentrik-server#$root/usr/bin/zentrik-server#" \
      -e "s#/etc/zentrik-server/options#$root/etc/zentrik-server/options#" "$unit" >"$work/unit/zentrik-server.service"
  if ! systemd-analyze verify --man=no "$work/unit/zentrik-server.service" >"$work/verify.log" 2>&1 ||
      [[ -s $work/verify.log ]]; then
    cat "$work/verify.log"
    fail "systemd-analyze verify"
  fi
else
  skip "systemd-analyze is not installed"
fi

echo "== completions and man pages"
completions="$root/usr/share/bash-completion/completions"
complete_words() {  # complete_words SCRIPT FUNCTION WORD...: what completing the last word offers
  local script=$1 function=$2
  shift 2
  bash -c 'source "$1"; shift; f=$1; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); "$f"; echo "${COMPREPLY[*]}"' \
    _ "$script" "$function" "$@"
}
# Every option a program lists in -h is offered by its completion and
# documented in its man page.
check_options() {
  local program=$1 function=$2
  for option in $("$root/usr/bin/$program" -h | sed -n 's/^ *--*\([a-z][a-z-]*\).*/\1/p'); do
    [[ " $(complete_words "$completions/$program" "$function" "$program" "--$option") " == *" --$option "* ]] ||
      fail "$program completion does not offer --$option"
    zcat "$root/usr/share/man/man1/$program.1.gz" | grep -q -- "\\\\-\\\\-${option//-/\\\\-}\b" ||
      fail "$program man page lacks --$option"
  done
}
check_options strelvane _strelvane
check_options zentrik-server _zentrik_server
for command in $("$root/usr/bin/strelvane-tool" --help | sed -n 's/^ *strelvane-tool \([a-z]*\).*/\1/p'); do
  [[ $(complete_words "$completions/strelvane-tool" _strelvane_tool strelvane-tool "$command") == "$command" ]] ||
    fail "strelvane-tool completion does not offer $command"
  zcat "$root/usr/share/man/man1/strelvane-tool.1.gz" | grep -q "^\.B $command\b" ||
    fail "strelvane-tool man page lacks $command"
done
[[ $(complete_words "$completions/strelvane" _strelvane strelvane --mode "") == "ranked casual live" ]] ||
  fail "strelvane --mode does not complete to its modes"

echo "== cmake --install stays in its prefix"
DESTDIR="$work/destdir" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }
[[ -f $work/destdir/usr/share/zentrik-server/ghosts/1s-1run.json ]] || fail "cmake --install put no ghosts in share/"
[[ -x $work/destdir/usr/bin/zentrik-server ]] || fail "cmake --install put no server in bin/"
[[ ! -e $work/destdir/usr/share/strelvane/managed-by-package ]] ||
  fail "cmake --install marked its client as a package's, which then never updates itself"
leftovers=$(cd "$work/destdir" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z $leftovers ]] || fail "cmake --install wrote outside its prefix: $leftovers"
if find "$work/destdir" -path '*test*' -o -path '*bench*' | grep -q .; then fail "cmake --install installs tests or benchmarks"; fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all packaging checks passed"
