#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program in the directory this script was
# called from: the program keeps "data.db" in its start directory, and inside the build folder
# a rebuild or a removed build folder would take the user's sessions with it.
set -euo pipefail
start=$PWD
cd "$(dirname "$0")/.."
bash tools/setup.sh
# Only what the program and the README's first steps need (the program, the logger simulator and
# tarvex-download): the tests, benchmarks and generators build with tools/test.sh.
bash tools/build.sh build --target tarvex tarvex-simulator tarvex-download
root=$PWD
case "$start/" in
"$root/build/"*)
    echo "Starting in $root: data.db is not kept inside the build folder" >&2
    start=$root
    ;;
esac
cd "$start"
# The track map's marker images, where the directory has none of its own.
for image in "$root"/tools/markers/images/*.png; do
    [ -e "${image##*/}" ] || cp "$image" .
done
exec "$root/build/src/tarvex" "$@"
