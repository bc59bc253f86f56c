#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The vexil-serve user unit as systemd runs it, without a running systemd: the packaged
# serve.conf and then the user's file become the environment (systemd's EnvironmentFile rules:
# NAME=VALUE lines, '#' comments, the later file wins), and ExecStart's command, its doubled
# dollars undone as systemd undoes them, serves a simulated Linkbox playing a short script. A
# folder with a blank in its name and an empty port must reach vexil serve intact. When
# systemd-analyze is there, it checks the unit file too.
#   user_service_test.sh VEXIL UNIT SERVE_CONF
set -uo pipefail
vexil=$1 unit=$2 defaults=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

grep -qx 'EnvironmentFile=-%E/Vexil2/serve.conf' "$unit" || fail "the unit does not read ~/.config/Vexil2/serve.conf"
grep -q '^EnvironmentFile=/' "$unit" || fail "the unit does not read the packaged serve.conf"
grep -qx 'WantedBy=default.target' "$unit" || fail "enable does not start it with the user's session"

exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[[ $exec_start == "/bin/sh -c '"*"' "* ]] || fail "unexpected ExecStart: $exec_start"
script=${exec_start#"/bin/sh -c '"}
script=${script%"' "*}
script=${script//'$$'/'$'}

# Reads an environment file into the environment as systemd does.
load() {
  local line name value
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
    name=${line%%=*}
    value=${line#*=}
    export "$name=$value"
  done <"$1"
}

mkdir -p "$work/served folder"
cat >"$work/short.sim" <<'SIM'
101 0 1 0 4 : 00 00 80 "NOTES.TXT"
101 4 1 0 0 : "from the service"
101 1 1 0 0
pause 300
SIM
cat >"$work/serve.conf" <<CONF
# the user's own settings
VEXIL_SERVE_DIR=$work/served folder
VEXIL_PORT=sim:$work/short.sim
CONF

(
  load "$defaults"
  load "$work/serve.conf"
  cd "$work" && exec /bin/sh -c "$script" "$vexil"
) >"$work/out.txt" 2>&1 </dev/null
status=$?
[ "$status" -eq 0 ] || fail "the service's command ended with $status: $(cat "$work/out.txt")"
[ "$(tr -d "\r" <"$work/served folder/NOTES.TXT" 2>/dev/null)" = "from the service" ] ||
  fail "the served folder did not get the file: $(ls -R "$work"; cat "$work/out.txt")"

# The port setting reaches --port: a port the kernel does not list is refused by name.
(
  load "$defaults"
  export VEXIL_SERVE_PORT=/dev/parport77 VEXIL_PORT=sim,linkbox=none:
  exec /bin/sh -c "$script" "$vexil"
) >"$work/port.txt" 2>&1 </dev/null
grep -q "parport77" "$work/port.txt" || fail "VEXIL_SERVE_PORT did not reach --port: $(cat "$work/port.txt")"

if command -v systemd-analyze >/dev/null; then
  mkdir -p "$work/units"
  # The packaged program path need not exist here: verify looks for the one in ExecStart.
  sed "s|^EnvironmentFile=/.*|EnvironmentFile=$defaults|" "$unit" >"$work/units/vexil-serve.service"
  if ! out=$(cd "$work/units" && SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no ./vexil-serve.service 2>&1); then
    fail "systemd-analyze verify: $out"
  fi
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
fi
echo "user service: the unit's command serves the folder and the port from serve.conf"
