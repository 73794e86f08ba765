#!/usr/bin/env bash
# Basic Search with every folder's files listed as JSON (basic --json) against The Sleuth Kit's
# fls -r -p listing the same image, on one volume of each file system holding the photo tree of
# bench/lib/bench_images.bash (2,000 folders of 100 small photos and a folder of 10,000 videos, every
# 20th photo deleted; 212,000 names). Goal: at least 3 times fls's speed with a peak memory under
# 100 MB: the document is written as it is listed, never held whole. fls -r -p -l (sizes and times,
# as the document has them) and the text listing are timed beside. Warm page cache; each runs three
# times in turn and the best time counts. The images are made once (FUSE and loop devices, as root)
# and kept under build/bench-media.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/timing.bash
source "$root/bench/lib/timing.bash"
# shellcheck source=lib/ntfs_image.bash
source "$root/bench/lib/ntfs_image.bash"
cli="$root/build/bench/bin/pellora-cli"
[[ -x "$cli" ]] || cli="$root/build/default/bin/pellora-cli"
media="$root/build/bench-media"

ratio() { echo "$1 / $2" | bc -l; }

listing() {
  local name=$1
  image=$2
  cat "$image" > /dev/null  # warm the page cache for all
  if ! "$cli" --no-system-drives --json --volume-image "$image" basic --drive vol:D > /dev/null 2>&1; then
    printf '%-7s Basic Search does not list this volume yet\n' "$name"
    return
  fi
  run_fls() { fls -r -p "$image"; }
  run_fls_long() { fls -r -p -l "$image"; }
  run_json() { "$cli" --no-system-drives --json --volume-image "$image" basic --drive vol:D; }
  run_text() { "$cli" --no-system-drives --volume-image "$image" basic --drive vol:D; }
  local best_fls best_fls_long best_json best_text json_kib listed
  { read -r best_fls; read -r best_fls_long; read -r best_json; read -r best_text; } < <(
    best_times run_fls run_fls_long run_json run_text)
  json_kib=$(peak_kib "$cli" --no-system-drives --json --volume-image "$image" basic --drive vol:D)
  listed=$(run_json 2> /dev/null | grep -c '"size"')
  printf '%-7s %d files listed; fls -r -p %.3f s, -l %.3f s; basic --json %.3f s (text %.3f s), peak %d KiB\n' \
    "$name" "$listed" "$best_fls" "$best_fls_long" "$best_json" "$best_text" "$json_kib"
  printf '%-7s ratio basic --json/fls -r -p speed: %.2f (against fls -r -p -l: %.2f; goal: at least 3, under 100 MB)\n' \
    "$name" "$(ratio "$best_fls" "$best_json")" "$(ratio "$best_fls_long" "$best_json")"
}

listing FAT32 "$(fat32_bench_image "$media")"
listing NTFS "$(ntfs_bench_image "$media")"
listing exFAT "$(exfat_bench_image "$media")"
