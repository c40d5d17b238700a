#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test Lexorin.
# Only packages that are missing are installed.
set -euo pipefail

# qt6-translations-l10n: Qt's own dialogs in Traditional Chinese.
# openbox, xdotool, x11-utils: the end-to-end test under a window manager.
PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  qt6-multimedia-dev qt6-5compat-dev libqt6opengl6-dev qt6-translations-l10n
  libcurl4-openssl-dev libsqlite3-dev libcpp-httplib-dev libssl-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  fonts-wqy-microhei xvfb xauth curl
  openbox xdotool x11-utils
  espeak-ng lame
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
