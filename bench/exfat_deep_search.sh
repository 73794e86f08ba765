#!/usr/bin/env bash
# Deep Search for exFAT over a 4 GiB card image against dd reading the same range in 1 MiB blocks,
# both on a warm page cache, three times in turn (the best time of each counts); then the analysis
# and arrangement of 100,000 found directory clusters on their own. The image (an exFAT superfloppy
# with 32 KiB clusters, 200 folders of photos and small files, and 1 GiB of random data where free
# space would be) is built once, with loop devices and FUSE, and kept under build/bench-media.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/timing.bash
source "$root/bench/lib/timing.bash"
bench="$root/build/bench/bin/bench-exfat-deep"
[[ -x "$bench" ]] || bench="$root/build/default/bin/bench-exfat-deep"
size_mib=${EXFAT_DEEP_MIB:-4096}
media="$root/build/bench-media"
image="$media/deep-exfat-${size_mib}.img"
export PATH="$PATH:/usr/sbin:/sbin"

if [[ ! -f "$image" ]]; then
  mkdir -p "$media"
  work=$(mktemp -d)
  loop=""
  cleanup() {
    mountpoint -q "$work/mnt" && umount "$work/mnt"
    [[ -n "$loop" ]] && losetup -d "$loop"
    rm -rf "$work"
  }
  trap cleanup EXIT
  mkdir -p "$work/mnt"
  truncate -s "${size_mib}M" "$work/card.img"
  loop=$(losetup -f --show "$work/card.img")
  mkfs.exfat -c 32K "$loop" > /dev/null
  mount.exfat-fuse "$loop" "$work/mnt" > /dev/null
  for folder in $(seq -w 1 200); do
    mkdir -p "$work/mnt/DCIM/$folder"
    for file in $(seq -w 1 20); do
      head -c 100000 /dev/urandom > "$work/mnt/DCIM/$folder/IMG_$file.JPG"
      printf 'note %s %s\n' "$folder" "$file" > "$work/mnt/DCIM/$folder/note_$file.txt"
    done
  done
  daemon=$(pgrep -f -x "mount.exfat-fuse $loop $work/mnt" || true)
  umount "$work/mnt"
  while [[ -n "$daemon" ]] && kill -0 "$daemon" 2>/dev/null; do sleep 0.1; done
  losetup -d "$loop"
  loop=""
  # Data where free space would be: a card is never all zeros.
  head -c 1024M /dev/urandom | dd of="$work/card.img" bs=1M seek=$((size_mib / 2)) conv=notrunc status=none
  mv "$work/card.img" "$image"
fi

cat "$image" > /dev/null  # warm the page cache for both

run_dd() { dd if="$image" of=/dev/null bs=1M status=none; }
run_deep() { "$bench" scan "$image"; }
{ read -r best_dd; read -r best_deep; } < <(best_times run_dd run_deep)

printf 'image: %d MiB exFAT, 32 KiB clusters: %s\n' "$size_mib" "$("$bench" scan "$image")"
printf 'dd bs=1M            %8.3f s  %8.1f MiB/s\n' "$best_dd" "$(echo "$size_mib / $best_dd" | bc -l)"
printf 'exFAT Deep Search   %8.3f s  %8.1f MiB/s\n' "$best_deep" "$(echo "$size_mib / $best_deep" | bc -l)"
printf 'ratio Deep Search/dd speed: %.2f (goal: at least 0.80)\n' "$(echo "$best_dd / $best_deep" | bc -l)"
# On a machine other work shares, the processor time each needed tells what the wall clock hides.
cpu() { /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{print $1 + $2}'; }
cpu_dd=$(cpu dd if="$image" of=/dev/null bs=1M status=none)
cpu_deep=$(cpu "$bench" scan "$image")
printf 'processor time: dd %.2f s, exFAT Deep Search %.2f s, ratio %.2f\n' "$cpu_dd" "$cpu_deep" \
  "$(echo "$cpu_dd / $cpu_deep" | bc -l)"
"$bench" analysis 100000
