#!/usr/bin/env bash
# Installs every Debian package Kestrix needs to build, test and run.
# Idempotent and non-interactive; run as root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev
  # the clipboard pattern conditions: a regular-expression engine with linear-time matching
  libre2-dev
  # the calculator's CompareStr: the Japanese collation of ICU
  libicu-dev
  # workbooks: .xlsx/.ods parts (zip + XML), .xls reading; openpyxl and xlwt
  # make the test workbooks "another program" wrote
  libzip-dev libpugixml-dev libfreexl-dev python3-openpyxl python3-xlwt
  # the system-call filter of the process that reads .xls books
  libseccomp-dev
  # the main window: Qt 6 Widgets, the Japanese list font; Xvfb and X tools
  # for the screenshot script
  qt6-base-dev libgl-dev fonts-ipafont xvfb xauth x11-utils x11-xkb-utils imagemagick
  # pictures: template matching, JPEG and PNG files; visgrep for the comparison
  libopencv-dev libjpeg-dev libpng-dev xautomation
  # the X11 backend (XTest input, XShm capture, XFixes cursor), the virtual desktop's window
  # manager, and xdotool for the side-by-side benchmarks
  libx11-dev libxtst-dev libxext-dev libxfixes-dev libxdamage-dev libxft-dev openbox xdotool
  desktop-file-utils libglib2.0-bin  # macro shortcuts: the desktop-entry validator, gio to launch entries
  xclip xfce4-clipman  # the clipboard tests: a program that pastes, and a clipboard manager
  # launch and open: command-line splitting and the associated applications (GLib/GIO), running
  # as another user (PAM, su), the string cipher (Blowfish of libgcrypt), MIME types for the tests
  libglib2.0-dev libpam0g-dev libgcrypt20-dev util-linux login shared-mime-info
  # power, sound and speech: logind over sd-bus, GStreamer into PulseAudio, the PulseAudio API,
  # speech-dispatcher with espeak-ng (Japanese); for the tests a session bus, a PulseAudio server
  # with a null output and python3-dbusmock's stand-in logind on a private system bus
  libsystemd-dev libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-pulseaudio libpulse-dev pulseaudio pulseaudio-utils libspeechd-dev speech-dispatcher
  speech-dispatcher-espeak-ng espeak-ng dbus dbus-daemon python3-dbusmock
  gsettings-desktop-schemas  # the GNOME wallpaper keys the wallpaper test writes
  # dial-up through NetworkManager over sd-bus (libsystemd-dev above); the tests' stand-in is
  # python3-dbusmock's networkmanager template (tests/services/nm_standin.py, on GLib's loop),
  # and gdbus adds its profiles
  python3-gi libglib2.0-bin
  # display modes through RandR (the wallpaper of a plain X desktop uses Xlib and OpenCV above)
  libxrandr-dev
  # controls of other programs through the accessibility bus (AT-SPI); zenity is the GTK
  # program the tests drive
  libatspi2.0-dev at-spi2-core zenity
  # scripts/fuzz.sh: clang with libFuzzer and the sanitizer runtimes
  clang-14 libclang-rt-14-dev
  # the package (scripts/package-test.sh): cpack's DEB generator needs dpkg-shlibdeps and file;
  # lintian, the desktop-entry and AppStream validators, debootstrap for a clean root, man-db
  # for the manual pages; cmark-gfm renders the user guide to HTML at build time
  dpkg-dev file lintian appstream debootstrap man-db cmark-gfm
  xdg-utils  # the Help menu opens the guide in the browser through xdg-open
  # the navigator of the URL step (kestrix-navigator): Qt WebEngine widgets and the engine's
  # helper process
  qt6-webengine-dev libqt6webenginecore6-bin
  # the remembered browser of URL2/FORM: Chromium driven through chromedriver (W3C WebDriver),
  # spoken to over HTTP with libcurl; python3 serves the browser tests' loopback form
  chromium chromium-driver libcurl4-openssl-dev python3
  # the wlroots desktop: the Wayland client library, the binding generator and xkbcommon for the
  # virtual keyboard's keymaps; Qt's Wayland plugin for the box companion; for the tests a
  # headless sway with foot, wl-clipboard and grim, and wtype for the side-by-side benchmark
  libwayland-dev libxkbcommon-dev qt6-wayland sway foot wl-clipboard grim wtype
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: missing packages: ${missing[*]} (run this script as root)" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "setup: all packages present"

# The account the run-as tests start programs under, with a known password
# (tests/platform/process_linux_test.cpp); set again on every run.
if [[ $(id -u) -eq 0 ]]; then
  id kxtest >/dev/null 2>&1 || useradd --create-home --shell /bin/sh kxtest
  echo 'kxtest:Kx-test-0417' | chpasswd
  echo "setup: test account kxtest ready"
fi
