#!/usr/bin/env bash
# Scan Card over an exFAT card image (SCAN_CARD_GIB, 64 GiB by default: sparse, with the photo tree
# of the listing benchmarks, SCAN_CARD_FILES files, every 20th photo deleted) against the steps it
# runs, each on its own as a person would run them: Basic Search of the partition, then Photo,
# Video and Signature Search over the card (the scan carves once for all their types, skipping what
# the file system names). Best of three on a warm page cache, wall and processor time (user+sys).
# Goal: the scan takes at most 1.2 times the sum of the steps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/timing.bash
source "$root/bench/lib/timing.bash"
# shellcheck source=lib/bench_images.bash
source "$root/bench/lib/bench_images.bash"
cli="$root/build/default/bin/pellora-cli"
gib=${SCAN_CARD_GIB:-64}
files=${SCAN_CARD_FILES:-20000}
media="$root/build/bench-media"
image=$(fuse_image_filled "$media" "scan-exfat-${gib}G-${files}.img" "${gib}G" "mkfs.exfat -c 128K -L CARD" \
  mount.exfat-fuse "$(photo_tree_script)" "$files")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cat "$image" > /dev/null  # the written clusters into the page cache (the holes read as zeros)

run() { "$cli" --no-system-drives --volume-image "$image" --yes "$@"; }
run_scan() { run --json scan --drive "$image"; }
run_basic() { run --json basic --drive "$image"; }
run_photo() { run photo --drive "$image" --dest "$out"; }
run_video() { run video --drive "$image" --dest "$out"; }
run_signature() { run signature --drive "$image" --dest "$out"; }
after_run_photo() { rm -rf "${out:?}"/*; }
after_run_video() { rm -rf "${out:?}"/*; }
after_run_signature() { rm -rf "${out:?}"/*; }

# Processor seconds (user + sys) of one run (a shell function: bash's own timing counts its children).
cpu() {
  local TIMEFORMAT='%U %S' times
  times=$({ time "$1" > /dev/null 2>&1; } 2>&1 | tail -1)
  echo "$times" | awk '{ print $1 + $2 }'
}
best_cpu() {
  local best=999999 t
  for _ in 1 2 3; do
    t=$(cpu "$1")
    best=$(smaller "$t" "$best")
    if declare -F "after_$1" > /dev/null; then "after_$1"; fi
  done
  echo "$best"
}

{
  read -r wall_scan
  read -r wall_basic
  read -r wall_photo
  read -r wall_video
  read -r wall_signature
} < <(best_times run_scan run_basic run_photo run_video run_signature)
steps_wall=$(echo "$wall_basic + $wall_photo + $wall_video + $wall_signature" | bc -l)
cpu_scan=$(best_cpu run_scan)
steps_cpu=0
for step in run_basic run_photo run_video run_signature; do steps_cpu=$(echo "$steps_cpu + $(best_cpu $step)" | bc -l); done

printf 'image: %d GiB exFAT, %d files (%s)\n' "$gib" "$files" "$(run scan --drive "$image" 2> /dev/null | tail -1)"
printf 'Basic Search        %8.2f s wall\n' "$wall_basic"
printf 'Photo Search        %8.2f s wall\n' "$wall_photo"
printf 'Video Search        %8.2f s wall\n' "$wall_video"
printf 'Signature Search    %8.2f s wall\n' "$wall_signature"
printf 'sum of the steps    %8.2f s wall %8.2f s cpu\n' "$steps_wall" "$steps_cpu"
printf 'Scan Card           %8.2f s wall %8.2f s cpu\n' "$wall_scan" "$cpu_scan"
printf 'ratio scan/steps: wall %.2f, cpu %.2f (goal: at most 1.20)\n' "$(echo "$wall_scan / $steps_wall" | bc -l)" \
  "$(echo "$cpu_scan / $steps_cpu" | bc -l)"
