#!/usr/bin/env bash
# Installs the Debian packages that the build, the program and the tests need, and generates
# the locales that the tests run under; returns at once when everything is already there.
set -euo pipefail
packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-charts-dev qt6-qpa-plugins libgl-dev libqt6opengl6-dev
    libsqlite3-dev sqlite3 libicu-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    locales libbluetooth-dev qtkeychain-qt6-dev libfontconfig-dev
    clang-14 libclang-rt-14-dev dbus-daemon
)
installed=$( (dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true) | grep ' install ok installed$' || true)
missing=()
for p in "${packages[@]}"; do
    grep -q "^$p " <<< "$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The number and date tests run under a German and a French locale (decimal comma) and an
# American one. They are enabled in /etc/locale.gen, so that a later locale-gen (the locales
# package runs it on every upgrade) keeps them.
locales=(de_DE fr_FR en_US)
available=$(locale -a)
absent=()
for l in "${locales[@]}"; do
    grep -qxi "$l\.utf-\?8" <<< "$available" || absent+=("$l")
done
if [ ${#absent[@]} -gt 0 ]; then
    echo "Generating locales: ${absent[*]}"
    touch /etc/locale.gen
    for l in "${absent[@]}"; do
        if grep -q "^[# ]*$l\.UTF-8 UTF-8" /etc/locale.gen; then
            sed -i "s/^[# ]*$l\.UTF-8 UTF-8.*/$l.UTF-8 UTF-8/" /etc/locale.gen
        else
            echo "$l.UTF-8 UTF-8" >> /etc/locale.gen
        fi
    done
    locale-gen > /dev/null
fi
