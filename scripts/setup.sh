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
  # workbooks: .xlsx/.ods parts (zip + XML), .xls reading; openpyxl makes the
  # test workbooks "another program" wrote
  libzip-dev libpugixml-dev libfreexl-dev python3-openpyxl
  # the main window: Qt 6 Widgets, the Japanese list font; Xvfb and X tools
  # for the screenshot script
  qt6-base-dev libgl-dev fonts-ipafont xvfb xauth x11-utils imagemagick
  # pictures: template matching, JPEG and PNG files; visgrep for the comparison
  libopencv-dev libjpeg-dev libpng-dev xautomation
  # the X11 backend (XTest input, XShm capture, XFixes cursor), the virtual desktop's window
  # manager, and xdotool for the side-by-side benchmarks
  libx11-dev libxtst-dev libxext-dev libxfixes-dev libxdamage-dev libxft-dev openbox xdotool
  desktop-file-utils libglib2.0-bin  # macro shortcuts: the desktop-entry validator, gio to launch entries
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
