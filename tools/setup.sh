#!/usr/bin/env bash
# Installs the Debian packages that the build, the program and the tests need; returns at
# once when every one of them is already there.
set -euo pipefail
packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-charts-dev qt6-qpa-plugins libgl-dev libqt6opengl6-dev
    libsqlite3-dev sqlite3 libicu-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    locales libbluetooth-dev
    clang-14 libclang-rt-14-dev dbus-daemon
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
