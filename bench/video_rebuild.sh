#!/usr/bin/env bash
# Fragmented camera videos: Video Search with rebuilding against Video Search without it and
# PhotoRec (given the card's cluster size as its block size), on an exFAT card written the way
# cameras write (bench/make_video_card.py), then quick-formatted: byte-identical clips, identical
# frames, files called whole that are not, and wall time. Needs root, loop devices, FUSE, ffmpeg,
# exfatprogs, exfat-fuse and testdisk (photorec); VIDEO_BENCH_MIB sets the card's size (4096 for
# the speed figure), VIDEO_BENCH_PAIRS the GoPro-like pairs, VIDEO_BENCH_RUNS how many runs of each
# search the best wall and CPU times are taken from, VIDEO_BENCH_WORK where the recovered files go
# (each search's are scored and removed before the next runs: a card's worth at a time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$root/build/bench/bin/pellora-cli"
[[ -x "$cli" ]] || cli="$root/build/default/bin/pellora-cli"
[[ -x "$cli" ]] || { echo "video_rebuild: $cli is missing; run 'make bench'" >&2; exit 1; }
for tool in photorec ffmpeg mkfs.exfat mount.exfat-fuse istat /usr/bin/time python3; do
  command -v "$tool" >/dev/null || [[ -x /usr/sbin/$tool ]] ||
    { echo "video_rebuild: $tool is missing (scripts/install-deps bench)" >&2; exit 1; }
done
export PATH="$PATH:/usr/sbin:/sbin"
mib=${VIDEO_BENCH_MIB:-1024}
pairs=${VIDEO_BENCH_PAIRS:-6}
mkdir -p "$root/build/bench-data"
card="$root/build/bench-data/video-card-$mib-$pairs.img"
if [[ ! -f "$card.truth" ]]; then
  # The card is written through a loop device and FUSE: a machine without them skips this bench.
  if [[ $EUID -ne 0 || ! -e /dev/fuse ]] || ! losetup -f >/dev/null 2>&1; then
    echo "video_rebuild: skipped (writing the card needs root, loop devices and FUSE)"
    exit 0
  fi
  python3 "$root/bench/make_video_card.py" "$card" "$mib" "$pairs" >/dev/null
fi
runs=${VIDEO_BENCH_RUNS:-1}
work=$(mktemp -d "${VIDEO_BENCH_WORK:-$root/build}/bench-video.XXXXXX")
trap 'rm -rf "$work"' EXIT
cluster=$(python3 -c "
import struct,sys
b=open(sys.argv[1],'rb').read(512)
print(1 << (b[108] + b[109]))" "$card")

log="$(dirname "$cli")/Error_Log.txt"
measure() {  # measure NAME RUNS COMMAND...: best wall and CPU of the runs into $wall and $cpu; the
  local name=$1 count=$2 best_wall="" best_cpu="" run  # last run's files are kept
  shift 2
  for ((run = 0; run < count; ++run)); do
    rm -rf "${work:?}/$name" "$log"
    mkdir -p "$work/$name"
    sync
    /usr/bin/time -f "%e %U %S" -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1 ||
      { echo "video_rebuild: $name failed" >&2; tail -5 "$work/$name.log" >&2; exit 1; }
    read -r wall user sys <"$work/$name.time"
    best_wall=$(python3 -c "print(min(x for x in [$wall, ${best_wall:-$wall}]))")
    best_cpu=$(python3 -c "print(f'{min($user + $sys, ${best_cpu:-$user + $sys}):.2f}')")
  done
  wall=$best_wall
  cpu=$best_cpu
}

cat "$card" >/dev/null  # the same page cache for every run
raw=$( { /usr/bin/time -f "%e" cat "$card" >/dev/null; } 2>&1)
echo "== Fragmented camera videos: $mib MiB exFAT card ($cluster-byte clusters), quick-formatted"
echo "   raw read (cat): ${raw}s; times: best of $runs, wall and CPU (user + sys)"

measure with "$runs" "$cli" --no-system-drives --image "$card" video --drive disk:0 --dest "$work/with"
with=$wall with_cpu=$cpu
cp "$log" "$work/with.errors" 2>/dev/null || : >"$work/with.errors"
echo "-- Video Search with rebuilding: ${with}s wall, ${with_cpu}s CPU"
python3 "$root/bench/check_rebuilt_videos.py" "$card" "$work/with" "$work/with.errors"
rm -rf "${work:?}/with"

measure without "$runs" "$cli" --no-system-drives --image "$card" video --drive disk:0 --dest "$work/without" --no-rebuild
without=$wall without_cpu=$cpu
echo "-- Video Search without (--no-rebuild): ${without}s wall, ${without_cpu}s CPU"
python3 "$root/bench/check_rebuilt_videos.py" "$card" "$work/without"
rm -rf "${work:?}/without"

measure photorec 1 photorec /log /d "$work/photorec/recup" /cmd "$card" \
  "blocksize,$cluster,fileopt,everything,disable,mov,enable,search"
photorec=$wall photorec_cpu=$cpu
echo "-- PhotoRec, block size $cluster: ${photorec}s wall, ${photorec_cpu}s CPU"
python3 "$root/bench/check_rebuilt_videos.py" "$card" "$work/photorec"
rm -rf "${work:?}/photorec"

echo "   time with / without rebuilding: $(python3 -c "print(f'{$with / max($without, 0.001):.2f}')")x wall," \
  "$(python3 -c "print(f'{$with_cpu / max($without_cpu, 0.001):.2f}')")x CPU"
