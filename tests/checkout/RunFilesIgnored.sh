#!/usr/bin/env bash
# The README's steps run in the directory the program starts in, the checkout's root among them,
# and leave git status there as it was, while they run and after:
# - tools/run.sh copies the marker images there for the track map and the program keeps its
#   data.db (and, while it writes, data.db's journal) there;
# - tarvex-simulator --com N makes its link comN to its port there (as a user makes comN a link
#   to a real adapter), for any N, and removes it when interrupted.
# git passes over them there and in any folder below; the files git keeps, the images in
# tools/markers/images among them, stay kept. Skipped outside a git checkout.
#   RunFilesIgnored.sh ROOT SIMULATOR
set -uo pipefail
root=$1
simulator=$2
if ! command -v git > /dev/null || ! git -C "$root" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    exit 77
fi
status=0
for file in "$root"/tools/markers/images/*.png data.db data.db-journal com5 com48; do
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
kept_but_ignored=$(git -C "$root" ls-files --cached --ignored --exclude-standard)
if [ -n "$kept_but_ignored" ]; then
    echo "the ignore rules take in files git keeps: $kept_but_ignored" >&2
    status=1
fi

# The README's simulator, started in the root: on COM 5 as the README has it, or on the next
# port whose entry is free (a link the user keeps there, a simulator the user runs).
untracked() {
    git -C "$root" status --porcelain --untracked-files=all
}
if [ ! -x "$simulator" ]; then
    echo "no simulator at $simulator: build tarvex-simulator" >&2
    exit 1
fi
before=$(untracked)
port=
sim=
trap '[ -n "$sim" ] && kill -INT "$sim" 2> /dev/null' EXIT
for n in $(seq 5 60); do
    [ -e "$root/com$n" ] || [ -L "$root/com$n" ] && continue
    coproc SIMULATOR { cd "$root" && exec "$simulator" --com "$n" 2> /dev/null; }
    sim=$SIMULATOR_PID
    # The simulator prints its port's path once its link is made, and nothing when the entry
    # was taken meanwhile.
    if read -r -t 30 port <&"${SIMULATOR[0]}" && [ -n "$port" ]; then
        break
    fi
    kill -INT "$sim" 2> /dev/null
    wait "$sim"
    sim=
    port=
done
if [ -z "$port" ]; then
    echo "the simulator could not start in $root" >&2
    exit 1
fi
while_running=$(untracked)
if [ "$while_running" != "$before" ]; then
    echo "git status lists, while the simulator runs in $root:" >&2
    diff <(echo "$before") <(echo "$while_running") | sed -n 's/^> //p' >&2
    status=1
fi
kill -INT "$sim"
wait "$sim"
sim=
if [ -L "$root/com$n" ]; then
    echo "the simulator left its link com$n in $root" >&2
    status=1
fi
if [ "$(untracked)" != "$before" ]; then
    echo "git status lists more after the simulator ran in $root" >&2
    status=1
fi
exit $status
