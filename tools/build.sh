#!/usr/bin/env bash
# Configures and builds one build folder:
#   tools/build.sh FOLDER [extra cmake options...] [--target TARGET...]
# Without --target, everything is built.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$1
shift
options=()
while [ $# -gt 0 ] && [ "$1" != --target ]; do
    options+=("$1")
    shift
done
cmake -S . -B "$folder" -G Ninja "${options[@]}" > /dev/null
cmake --build "$folder" "$@"
