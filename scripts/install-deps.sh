#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Waygrid need.
# Idempotent: when everything is present it only asks dpkg and exits.
set -euo pipefail

packages=(
    # toolchain and test tools
    g++ clang cmake ninja-build pkg-config make
    libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
    # rendering, window, editor
    libgl-dev libegl-dev libepoxy-dev libsdl2-dev libimgui-dev libstb-dev
    libfontconfig-dev fonts-wqy-microhei fonts-dejavu-core libgtk-3-dev
    # end-to-end tests under a virtual display
    xvfb xauth xdotool imagemagick x11-utils openbox
    # package checks: man pages at 80 columns, the .deb's contents
    man-db dpkg-dev
    # a German locale, to prove numbers never follow the process locale
    locales-all
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
