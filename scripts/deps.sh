#!/usr/bin/env bash
# Installs the Debian packages Velquist needs to build, run and test.
# Used by run.sh and test.sh; installs only what is missing.
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ make pkg-config clang-format clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpulse-dev libcurl4-openssl-dev libjpeg62-turbo-dev libsodium-dev
  libxcb1-dev libx11-dev libelf-dev
  libsndfile1-dev libsoxr-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # run
  fonts-liberation pulseaudio pulseaudio-utils
  # test
  xvfb openbox xdotool x11-utils imagemagick sox python3 file iproute2
  desktop-file-utils appstream dpkg-dev
  lintian
  # test: PipeWire with its session manager and PulseAudio server, and the
  # session bus that wireplumber and some window managers need
  pipewire pipewire-bin wireplumber pipewire-pulse dbus-daemon
  # test: the window managers of other desktops (Xfce, GNOME in X11 mode) and
  # a Wayland compositor with XWayland
  xfwm4 mutter weston xwayland
  # test: what a screen reader reads of the program (AT-SPI, read from Python;
  # dbus-send asks the accessibility bus whether it is up)
  at-spi2-core dbus-bin python3-gi gir1.2-atspi-2.0
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "deps: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  SUDO=sudo
fi
echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
