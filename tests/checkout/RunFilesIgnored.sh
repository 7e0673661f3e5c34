#!/usr/bin/env bash
# tools/run.sh starts the program in the directory it was called from, the checkout's root among
# them, and copies the marker images there for the track map: git passes over them there, as it
# does over the program's data.db, so that a run leaves git status clean. The images in
# tools/markers/images stay the ones git keeps. Skipped outside a git checkout.
#   RunFilesIgnored.sh ROOT
set -uo pipefail
root=$1
if ! command -v git > /dev/null || ! git -C "$root" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    exit 77
fi
status=0
for file in "$root"/tools/markers/images/*.png data.db data.db-journal; do
    name=${file##*/}
    for where in "$name" "some/folder/$name"; do
        if ! git -C "$root" check-ignore -q --no-index "$where"; then
            echo "git lists $where after a run started there" >&2
            status=1
        fi
    done
done
for file in "$root"/tools/markers/images/*.png; do
    if git -C "$root" check-ignore -q --no-index "tools/markers/images/${file##*/}"; then
        echo "git passes over tools/markers/images/${file##*/}" >&2
        status=1
    fi
done
exit $status
