#!/usr/bin/env bash
# Basic Search of a 64 GiB exFAT card image (sparse, 128 KiB clusters, 10,000 files in 200
# folders; a tenth of them deleted) with every folder's files listed (basic --json), against
# `fls -r -p` on the same image, which also reads the heap for its orphans. Then saving everything
# found against `cp -r` of the same files out of the mounted volume. The image is made once with
# mkfs.exfat and exfat-fuse (root, a loop device) and kept under build/bench-media; all runs are
# on a warm page cache, three times in turn, the best time of each counting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/timing.bash
source "$root/bench/lib/timing.bash"
cli="$root/build/bench/bin/pellora-cli"
[[ -x "$cli" ]] || cli="$root/build/default/bin/pellora-cli"
media="$root/build/bench-media"
image="$media/exfat-64g.img"
export PATH="$PATH:/usr/sbin:/sbin"

work=$(mktemp -d)
loop=""
cleanup() {
  mountpoint -q "$work/mnt" 2>/dev/null && fusermount -u "$work/mnt" 2>/dev/null || umount "$work/mnt" 2>/dev/null || true
  [[ -n "$loop" ]] && losetup -d "$loop" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/mnt"
mount_card() {
  loop=$(losetup -f --show "$1")
  mount.exfat-fuse "$loop" "$work/mnt"
}
unmount_card() {
  fusermount -u "$work/mnt" 2>/dev/null || umount "$work/mnt"
  losetup -d "$loop"
  loop=""
}

if [[ ! -f "$image" ]]; then
  mkdir -p "$media"
  truncate -s 64G "$work/card.img"
  mkfs.exfat -c 128K -L BENCH "$work/card.img" > /dev/null
  mount_card "$work/card.img"
  for folder in $(seq -w 1 200); do
    mkdir -p "$work/mnt/DCIM/F$folder"
    for n in $(seq -w 1 50); do
      head -c $((3000 + 10#$n * 97)) /dev/urandom > "$work/mnt/DCIM/F$folder/IMG_$folder$n.JPG"
    done
    rm -f "$work/mnt/DCIM/F$folder/IMG_${folder}0"[1-5].JPG
  done
  unmount_card
  mv "$work/card.img" "$image"
fi

cat "$image" > /dev/null 2>&1 || true  # sparse: only what was written is read into the cache
run_fls() { fls -r -p "$image" > /dev/null; }
run_basic() { "$cli" --no-system-drives --json --volume-image "$image" basic --drive vol:D > /dev/null; }
{ read -r best_fls; read -r best_basic; } < <(best_times run_fls run_basic)
peak_kib=$(peak_kib "$cli" --no-system-drives --json --volume-image "$image" basic --drive vol:D)
files=$("$cli" --no-system-drives --json --volume-image "$image" basic --drive vol:D 2>/dev/null | grep -c '"size"' || true)

printf 'image: 64 GiB exFAT (sparse), 128 KiB clusters, 200 folders of 50 files, 5 of each deleted (%d files listed)\n' "$files"
printf 'fls -r -p              %8.3f s\n' "$best_fls"
printf 'Basic Search --json    %8.3f s  (peak memory %d KiB)\n' "$best_basic" "$peak_kib"
printf 'ratio Basic Search/fls time: %.2f (goal: at most 0.50)\n' "$(echo "$best_basic / $best_fls" | bc -l)"

# Saving: the live files with cp -r from the mounted card against pellora saving everything
# (deleted files too, which cp cannot reach).
out="$work/out"
mount_card "$image"
run_cp() { rm -rf "$out"; cp -r "$work/mnt/DCIM" "$out"; }
run_save() { rm -rf "$out"; "$cli" --no-system-drives --yes --volume-image "$image" basic --drive vol:D --save "$out" > /dev/null; }
{ read -r best_cp; read -r best_save; } < <(best_times run_cp run_save)
unmount_card
printf 'cp -r (live files)     %8.3f s\n' "$best_cp"
printf 'Basic Search + save    %8.3f s\n' "$best_save"
printf 'ratio save/cp time: %.2f (goal: at most 1.25)\n' "$(echo "$best_save / $best_cp" | bc -l)"
