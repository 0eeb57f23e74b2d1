#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a user
# would meet it:
#   scripts/package-test.sh [BUILD_FOLDER]      (default build/release; as root)
# 1. cpack makes kestrix_<version>_<arch>.deb; lintian must report no error
#    or warning; the desktop entry and the AppStream metadata must validate.
# 2. A clean Debian root is made with debootstrap; there, as a user would,
#    `apt-get install ./kestrix_*.deb` installs it with its dependencies,
#    `kestrix-play --simulate` plays the installed demo, `kestrix-session`
#    gives it X input on a virtual desktop of its own where the main window
#    opens the demo, and `apt-get purge` removes it without leaving a file
#    behind (outside the home folders, where the user's macros, settings and
#    logs stay, as with any program).
# KX_DEBIAN_MIRROR names another Debian mirror; KX_PACKAGE_ROOT=DIR keeps the clean root in DIR (made when missing) so that
# a second run skips debootstrap.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
[[ $(id -u) -eq 0 ]] || { echo "package-test: run as root (debootstrap, chroot)" >&2; exit 2; }

say() { echo "package-test: $*"; }

# 1. The package and its metadata.
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/kestrix_*.deb | head -1)
say "built $deb ($(du -h "$deb" | cut -f1))"
lintian_out=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ' || true)
if [[ -n $lintian_out ]]; then
  echo "$lintian_out" >&2
  say "lintian reports errors or warnings" >&2
  exit 1
fi
say "lintian: no errors, no warnings"
desktop-file-validate packaging/kestrix.desktop
appstreamcli validate --no-net --pedantic packaging/io.github.kestrix.kestrix.metainfo.xml >/dev/null
say "desktop entry and AppStream metadata valid"

# 2. A clean root.
root=${KX_PACKAGE_ROOT:-$(mktemp -d /tmp/kx-root.XXXXXX)}
chmod 755 "$root"  # apt downloads as _apt
mounted=()
cleanup() {
  local m
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  [[ -n ${KX_PACKAGE_ROOT:-} ]] || rm -rf --one-file-system "$root"
}
trap cleanup EXIT
if [[ ! -x $root/usr/bin/apt-get ]]; then
  mirror=${KX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
  say "debootstrap bookworm from $mirror"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
    tail -20 "$root.debootstrap.log" >&2
    exit 1
  }
  rm -f "$root.debootstrap.log"
fi
for m in proc dev sys; do
  mkdir -p "$root/$m"
  if mount --rbind "/$m" "$root/$m" 2>/dev/null; then mounted+=("$root/$m"); fi
done
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }

cp "$deb" "$root/tmp/"
name=$(basename "$deb")
before=$(in_root sh -c 'find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /var -o -path /root -o -path /home \) -prune -o -print | sort' )
in_root apt-get update -qq
say "apt-get install ./$name"
in_root sh -c "cd /tmp && apt-get install -y -qq ./$name >/tmp/install.log 2>&1" || {
  tail -30 "$root/tmp/install.log" >&2
  exit 1
}
in_root dpkg -s kestrix | grep -q '^Status: install ok installed'

# The programs, found on PATH, run from the package's own folders.
in_root kestrix-play --help | grep -q -- '--simulate'
in_root sh -c 'cd /tmp && kestrix-play --simulate /usr/share/kestrix/examples/demo.json --trace /tmp/trace.jsonl \
  /usr/share/kestrix/examples/demo.ksx'
[[ -s $root/tmp/trace.jsonl ]] || { say "the simulated demo left no trace" >&2; exit 1; }
say "kestrix-play --simulate played the installed demo ($(wc -l <"$root/tmp/trace.jsonl") trace lines)"
in_root kestrix-play --describe | grep -q '^dialogs:'
if ((${#mounted[@]} == 3)); then
  # On a virtual desktop of its own: the X home serves input, and the main
  # window opens the demo (its class seen among the root's windows).
  in_root kestrix-session -- kestrix-play --describe | grep -E '^input: ' | grep -vq unavailable || {
    say "kestrix-play under kestrix-session has no X input" >&2
    exit 1
  }
  in_root kestrix-session -- sh -c 'cd /tmp && kestrix /usr/share/kestrix/examples/demo.ksx & pid=$!
    for i in $(seq 100); do xwininfo -root -tree | grep -q TfrmKestrix && break; sleep 0.1; done
    xwininfo -root -tree | grep -q TfrmKestrix; ok=$?; kill $pid; wait $pid 2>/dev/null; exit $ok' || {
    say "the main window did not open under kestrix-session" >&2
    exit 1
  }
  say "under kestrix-session: kestrix-play has X input, the main window opened the demo"
else
  say "no /proc, /dev, /sys in the root (mounting refused): the virtual-desktop runs are left out"
fi
# The desktop knows the file type and opens a macro with Kestrix, as a file
# manager would (GIO, with the caches the package's triggers refresh): by the
# extension, and by the "Kestrix_File" header for a file without one.
in_root apt-get install -y -qq --no-install-recommends libglib2.0-bin desktop-file-utils >/dev/null
in_root sh -c 'cp /usr/share/kestrix/examples/demo.ksx /tmp/noext && update-desktop-database -q &&
  gio info -a standard::content-type /usr/share/kestrix/examples/demo.ksx | grep -q application/x-kestrix-macro &&
  gio info -a standard::content-type /tmp/noext | grep -q application/x-kestrix-macro &&
  gio mime application/x-kestrix-macro | grep -q kestrix.desktop' || {
  say "the macro file type or its application is not known to the desktop" >&2
  exit 1
}
say "a .ksx file (and one without extension) is a Kestrix macro, opened by kestrix.desktop"

say "apt-get purge kestrix"
in_root apt-get purge -y -qq kestrix >/dev/null
in_root apt-get purge -y -qq libglib2.0-bin desktop-file-utils >/dev/null
in_root apt-get autoremove --purge -y -qq >/dev/null
after=$(in_root sh -c 'find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /var -o -path /root -o -path /home \) -prune -o -print | sort')
left=$(comm -13 <(echo "$before") <(echo "$after") | grep -i kestrix || true)
if [[ -n $left ]]; then
  echo "$left" >&2
  say "files left behind after purge" >&2
  exit 1
fi
say "installed, played and removed cleanly"
