#!/usr/bin/env bash
# Runs a command with the services of a user's session, all private to it:
#   scripts/services-session.sh -- COMMAND [ARGS...]
# Usually inside the virtual desktop:
#   scripts/xvfb-session.sh -- scripts/services-session.sh -- COMMAND
#
# Brings up, in a runtime folder of its own:
#   - a session D-Bus (DBUS_SESSION_BUS_ADDRESS);
#   - a second bus standing in for the system bus (DBUS_SYSTEM_BUS_ADDRESS)
#     with python3-dbusmock's logind on it, so a power step asks the stand-in
#     and never the machine; its calls are logged to KX_LOGIND_LOG;
#   - on the same bus a stand-in NetworkManager with no profiles
#     (tests/services/nm_standin.py: python3-dbusmock's networkmanager
#     template, with connections that pass through "activating" and
#     "deactivating" as a real one's do), for the dial-up steps; tests add
#     their profiles through its Settings.AddConnection; its calls are
#     logged to KX_NM_LOG;
#   - a PulseAudio server whose only output is a null sink "kx_null" (the
#     default output; PULSE_SERVER);
#   - speech-dispatcher with espeak-ng, speaking into that server
#     (SPEECHD_ADDRESS);
#   - the accessibility bus (at-spi2-core), for the controls of other programs.
# Tears them down and exits with COMMAND's code.
set -uo pipefail

while (($#)); do
  case $1 in
    --) shift; break ;;
    *) break ;;
  esac
done
if (($# == 0)); then
  echo "usage: services-session.sh -- COMMAND [ARGS...]" >&2
  exit 2
fi
for tool in dbus-daemon pulseaudio pactl speech-dispatcher /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "services-session: $tool is not installed (run scripts/setup.sh)" >&2; exit 2; }
done

run=$(mktemp -d /tmp/kx-services.XXXXXX)
pids=()
stop() {
  local pid=$1 i
  kill "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 40; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop "${pids[i]}"; done
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "services-session: $*" >&2
  exit 2
}

# Waits up to 10 s for COMMAND to succeed.
await() {
  for ((i = 0; i < 200; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

export XDG_RUNTIME_DIR=$run/runtime
export HOME=$run/home
export XDG_CONFIG_HOME=$HOME/.config
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME"

# Starts a bus of the session kind listening on SOCKET.
start_bus() {
  local socket=$1
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$socket" >/dev/null 2>&1 &
  pids+=($!)
  await test -S "$socket" || fail "dbus-daemon did not come up on $socket"
}
start_bus "$run/session_bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/session_bus"
start_bus "$run/system_bus"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$run/system_bus"

export KX_LOGIND_LOG=$run/logind.log
/usr/bin/python3 -m dbusmock --system --template logind -l "$KX_LOGIND_LOG" >"$run/dbusmock.out" 2>&1 &
pids+=($!)
logind_up() {
  dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 \
    org.freedesktop.DBus.Peer.Ping
}
await logind_up || fail "the stand-in logind did not come up: $(cat "$run/dbusmock.out")"

export KX_NM_LOG=$run/networkmanager.log
/usr/bin/python3 -m dbusmock --system --template "$(dirname "$(readlink -f "$0")")/../tests/services/nm_standin.py" \
  -l "$KX_NM_LOG" >"$run/dbusmock-nm.out" 2>&1 &
pids+=($!)
nm_up() {
  dbus-send --system --print-reply --dest=org.freedesktop.NetworkManager /org/freedesktop/NetworkManager \
    org.freedesktop.DBus.Properties.Get string:org.freedesktop.NetworkManager string:Version
}
await nm_up || fail "the stand-in NetworkManager did not come up: $(cat "$run/dbusmock-nm.out")"

# PulseAudio: no configuration of the machine, one null sink, no autospawn.
mkdir -p "$XDG_CONFIG_HOME/pulse"
echo "autospawn = no" >"$XDG_CONFIG_HOME/pulse/client.conf"
cat >"$run/default.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$run/pulse
load-module module-null-sink sink_name=kx_null
set-default-sink kx_null
EOF
pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n -F "$run/default.pa" \
  --use-pid-file=no --system=no --log-target=file:"$run/pulse.log" >/dev/null 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$run/pulse"
await pactl info || fail "PulseAudio did not come up: $(tail -3 "$run/pulse.log")"

# speech-dispatcher: its own socket, never shut down for idleness, output to
# our PulseAudio.
export SPEECHD_ADDRESS="unix_socket:$run/speechd.sock"
speech-dispatcher -s -t 0 -c unix_socket -S "$run/speechd.sock" -P "$run/speechd.pid" -L "$run" \
  >/dev/null 2>&1 &
pids+=($!)
await test -S "$run/speechd.sock" || fail "speech-dispatcher did not come up"

# The accessibility bus (AT-SPI), as a desktop session starts it: the bus
# launcher (its own bus, announced on the session bus) and the registry.
# GTK programs then serve their controls on it.
if [[ -x /usr/libexec/at-spi-bus-launcher ]]; then
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$run/at-spi.log" 2>&1 &
  pids+=($!)
  a11y_up() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
  }
  await a11y_up || fail "the accessibility bus did not come up: $(tail -3 "$run/at-spi.log")"
  if [[ -x /usr/libexec/at-spi2-registryd ]]; then
    /usr/libexec/at-spi2-registryd >>"$run/at-spi.log" 2>&1 &
    pids+=($!)
  fi
  unset NO_AT_BRIDGE
  export GTK_A11Y=atspi
fi

"$@"
exit $?
