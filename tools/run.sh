#!/usr/bin/env bash
# Installs what is missing, builds and starts the program from the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh build
cd build/src && exec ./tarvex "$@"
