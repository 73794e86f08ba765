#!/usr/bin/env bash
# Videos their camera never finished: Video Search on the quick-formatted FAT32 card of cut clips
# and their whole siblings (tests/fixtures/make-unfinished-video-fixtures), each clip rebuilt beside
# it held against its original (frames present, frames identical by ffmpeg -f framemd5, duration,
# ffprobe), and the same on a card where the cut clips were written in turns with other files
# (tests/fixtures/make-fragmented-unfinished-fixtures); the search's time with rebuilding and without; and a media data box of random bytes,
# which must end in bounded time with no frames. Needs ffmpeg and /usr/bin/time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$root/build/bench/bin/pellora-cli"
[[ -x "$cli" ]] || cli="$root/build/default/bin/pellora-cli"
[[ -x "$cli" ]] || { echo "unfinished_videos: $cli is missing; run 'make bench'" >&2; exit 1; }
for tool in ffmpeg ffprobe /usr/bin/time python3 xz; do
  command -v "$tool" >/dev/null || { echo "unfinished_videos: $tool is missing (scripts/install-deps bench)" >&2; exit 1; }
done
truth="$root/tests/fixtures/unfinished"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-unfinished.XXXXXX")
trap 'rm -rf "$work"' EXIT
card="$work/unfinished-card.img"
xz -dc "$truth/unfinished-card.img.xz" >"$card"

# measure NAME ARGS...: best of three, wall and CPU (user+sys) seconds.
measure() {
  local name=$1 best="" line
  shift
  for _ in 1 2 3; do
    rm -rf "$work/$name" && mkdir -p "$work/$name"
    /usr/bin/time -f "%e %U %S" -o "$work/$name.time" "$cli" --no-system-drives "$@" --dest "$work/$name" \
      >"$work/$name.out" 2>"$work/$name.err" || { echo "unfinished_videos: $name failed" >&2; cat "$work/$name.err" >&2; exit 1; }
    line=$(awk '{printf "%.2f %.2f", $1, $2 + $3}' "$work/$name.time")
    if [[ -z "$best" ]] || awk -v a="$line" -v b="$best" 'BEGIN{split(a,x," ");split(b,y," ");exit !(x[1]<y[1])}'; then
      best=$line
    fi
  done
  echo "$best"
}

with=$(measure with --json --image "$card" video --drive disk:0)
without=$(measure without --image "$card" video --drive disk:0 --no-rebuild)
echo "== Unfinished videos: $(grep -c ' cut ' "$truth/unfinished-card.truth") cut clips ($(grep -c ' cut S' "$truth/unfinished-card.truth") with a sibling on the card), FAT32 card quick-formatted"
python3 "$root/bench/check_unfinished_videos.py" "$truth" "$work/with.out" || true
echo "-- Video Search with rebuilding: ${with% *}s wall, ${with#* }s CPU; without: ${without% *}s wall, ${without#* }s CPU"
# The same cameras' cut clips written in turns with other files: scattered clusters, no tables.
fragmented="$work/fragmented-card.img"
xz -dc "$truth/fragmented-card.img.xz" >"$fragmented"
scattered=$(measure scattered --json --image "$fragmented" video --drive disk:0)
echo "== Unfinished and scattered: $(grep -c ' cut ' "$truth/fragmented-card.truth") cut clips written in turns with other files, FAT32 card quick-formatted"
python3 "$root/bench/check_unfinished_videos.py" "$truth" "$work/scattered.out" fragmented-card || true
echo "-- Video Search with rebuilding: ${scattered% *}s wall, ${scattered#* }s CPU"

# A media data box of random bytes after a file type box, and a sibling beside it.
python3 - "$work/random.img" "$card" <<'PY'
import os, sys
out, card = sys.argv[1:3]
data = open(card, 'rb').read()
head = b'\0\0\0\x10ftypisom\0\0\x02\0' + (256 << 20).to_bytes(4, 'big') + b'mdat'
with open(out, 'wb') as f:
    f.write(head + os.urandom((256 << 20) - len(head)))
    f.write(data)
PY
random=$(measure random --json --image "$work/random.img" video --drive disk:0)
verdict=$(python3 -c "
import json,sys
files=json.load(open(sys.argv[1]))['files']
first=[f for f in files if f['offset']==0]
print(first[0].get('detail','(none)') if first else 'not found')" "$work/random.out")
echo "-- 256 MiB of random media data before the card: ${random% *}s wall, ${random#* }s CPU; the start at 0: $verdict"
