#!/usr/bin/env bash
# Runs a command on a Wayland desktop of its own:
#   scripts/sway-session.sh [--size WxH] -- COMMAND [ARGS...]
# Brings up a headless sway (WLR_BACKENDS=headless, software rendering, no
# Xwayland) with a runtime folder of its own, waits until its display
# socket and IPC socket exist, runs COMMAND with WAYLAND_DISPLAY (an
# absolute path), SWAYSOCK and KX_SWAY_RUNTIME set (and XDG_RUNTIME_DIR when
# the caller has none) and DISPLAY unset, tears
# sway down and exits with COMMAND's code.
#
# sway refuses to run as root, so under root it runs as the test account
# kxtest (made by scripts/setup.sh); root's clients reach its socket all the
# same.
set -uo pipefail

size=1280x800
while (($#)); do
  case $1 in
    --size) size=$2; shift 2 ;;
    -h | --help)
      echo "usage: ${0##*/} [--size WxH] -- COMMAND [ARGS...]"
      exit 0 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if (($# == 0)); then
  echo "usage: sway-session.sh [--size WxH] -- COMMAND [ARGS...]" >&2
  exit 2
fi
command -v sway >/dev/null || { echo "sway-session: sway is not installed (run scripts/setup.sh)" >&2; exit 2; }

as_user=()
owner=$(id -un)
if ((EUID == 0)); then
  id kxtest >/dev/null 2>&1 || { echo "sway-session: the account kxtest is missing (run scripts/setup.sh)" >&2; exit 2; }
  as_user=(runuser -u kxtest --)
  owner=kxtest
fi

runtime=$(mktemp -d /tmp/kx-sway.XXXXXX)
chmod 700 "$runtime"
chown "$owner" "$runtime"
cat >"$runtime/config" <<CONF
xwayland disable
output HEADLESS-1 resolution $size position 0 0
default_border none
default_floating_border none
focus_follows_mouse no
seat seat0 hide_cursor 0
CONF
chmod 644 "$runtime/config"

sway_pid=
cleanup() {
  if [[ -n $sway_pid ]]; then
    kill "$sway_pid" 2>/dev/null
    for ((i = 0; i < 40; i++)); do
      kill -0 "$sway_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$sway_pid" 2>/dev/null
    wait "$sway_pid" 2>/dev/null
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${as_user[@]}" sway -c "$runtime/config" >"$runtime/sway.log" 2>&1 &
sway_pid=$!

sock=
for ((i = 0; i < 200; i++)); do
  kill -0 "$sway_pid" 2>/dev/null || break
  sock=$(compgen -G "$runtime/sway-ipc.*.sock" | head -1)
  [[ -S $runtime/wayland-1 && -n $sock ]] && break
  sleep 0.05
done
if [[ ! -S $runtime/wayland-1 || -z $sock ]]; then
  echo "sway-session: sway did not start; its log:" >&2
  cat "$runtime/sway.log" >&2
  exit 2
fi
# The output is there once sway answers on its IPC socket.
for ((i = 0; i < 100; i++)); do
  SWAYSOCK=$sock swaymsg -t get_outputs >/dev/null 2>&1 && break
  sleep 0.05
done

# Clients need a runtime folder of their own (GTK refuses to start without
# one); a login session has it, a bare root shell does not.
client_runtime=${XDG_RUNTIME_DIR:-}
if [[ -z $client_runtime || ! -d $client_runtime ]]; then
  client_runtime=$runtime/client
  mkdir -p "$client_runtime"
  chmod 700 "$client_runtime"
fi
env -u DISPLAY WAYLAND_DISPLAY="$runtime/wayland-1" SWAYSOCK="$sock" KX_SWAY_RUNTIME="$runtime" \
  XDG_RUNTIME_DIR="$client_runtime" "$@"
exit $?
