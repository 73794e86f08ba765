#!/usr/bin/env bash
# Imaging and the images people bring:
# 1. `pellora-cli image` of a healthy 1 GiB image file against `dd bs=1M` of the same file (both
#    to a new file on the same disk, warm cache, best of three; dd also with conv=fsync, since the
#    imaging run flushes its image before its last map).
# 2. The sample card served through FUSE with unreadable sectors (tests/fixtures/faulty-medium)
#    against GNU ddrescue -r1 for the same result (skipped without FUSE or ddrescue).
# 3. Basic Search of the sample card as a raw image, as split parts (split -b 50M) and as an E01
#    image (ewfacquire, deflate fast): the cost of reading through the parts and through libewf.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/timing.bash
source "$root/bench/lib/timing.bash"
cli="$root/build/bench/bin/pellora-cli"
[[ -x "$cli" ]] || cli="$root/build/default/bin/pellora-cli"
card="$root/build/default/samples/sample-card.img"
media="$root/build/bench-media"
mkdir -p "$media"
work=$(mktemp -d "$media/imaging.XXXXXX")
mnt=""
cleanup() {
  if [[ -n "$mnt" ]]; then umount -l "$mnt" 2> /dev/null || true; fi
  if [[ -n "${server:-}" ]]; then kill -9 "$server" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

healthy="$media/imaging-healthy-1024.img"
[[ -f "$healthy" ]] || head -c 1024M /dev/urandom > "$healthy"
cat "$healthy" > /dev/null

run_dd() { dd if="$healthy" of="$work/dd.img" bs=1M status=none; }
after_run_dd() { rm -f "$work/dd.img"; }
run_dd_fsync() { dd if="$healthy" of="$work/dd.img" bs=1M conv=fsync status=none; }
after_run_dd_fsync() { rm -f "$work/dd.img"; }
run_image() { "$cli" --no-system-drives --image "$healthy" image --drive "$healthy" --out "$work/p.img"; }
after_run_image() { rm -f "$work/p.img" "$work/p.img.map"; }
{ read -r t_dd; read -r t_dd_fsync; read -r t_image; } < <(best_times run_dd run_dd_fsync run_image)
printf 'healthy 1 GiB image file\n'
printf 'dd bs=1M             %8.3f s\n' "$t_dd"
printf 'dd bs=1M conv=fsync  %8.3f s\n' "$t_dd_fsync"
printf 'pellora-cli image    %8.3f s\n' "$t_image"
printf 'ratio imaging/dd speed: %.2f (goal: at least 0.90); against dd conv=fsync: %.2f\n' \
  "$(echo "$t_dd / $t_image" | bc -l)" "$(echo "$t_dd_fsync / $t_image" | bc -l)"

if [[ -f "$card" ]] && [[ -w /dev/fuse ]] && command -v ddrescue > /dev/null; then
  mnt="$work/medium"
  mkdir -p "$mnt"
  /usr/bin/python3 "$root/tests/fixtures/faulty-medium" "$card" "$mnt" --bad 9692:16 --bad 13352:4 \
    --bad 200000:8 --bad 250000:2000 > /dev/null 2>&1 &
  server=$!
  for _ in $(seq 100); do [[ -f "$mnt/sample-card.img" ]] && break; sleep 0.05; done
  served="$mnt/sample-card.img"
  run_ddrescue() { ddrescue -q -r1 "$served" "$work/d.img" "$work/d.map"; }
  after_run_ddrescue() { rm -f "$work/d.img" "$work/d.map"; }
  run_faulty() { "$cli" --no-system-drives --image "$served" image --drive "$served" --out "$work/f.img" --retries 1; }
  after_run_faulty() {
    ddrescuelog -l- "$work/f.img.map" > "$work/ours.bad"
    rm -f "$work/f.img" "$work/f.img.map"
  }
  { read -r t_ddrescue; read -r t_faulty; } < <(best_times run_ddrescue run_faulty)
  run_ddrescue > /dev/null 2>&1
  ddrescuelog -l- "$work/d.map" > "$work/theirs.bad"
  same=$(cmp -s "$work/ours.bad" "$work/theirs.bad" && echo "the same unreadable sectors" || echo "DIFFERENT maps")
  printf 'faulty sample card (160 MiB, 2,028 unreadable sectors in 4 areas, over FUSE): %s\n' "$same"
  printf 'ddrescue -r1         %8.3f s\n' "$t_ddrescue"
  printf 'pellora-cli image    %8.3f s\n' "$t_faulty"
  printf 'ratio imaging/ddrescue time: %.2f (goal: at most 2.00)\n' "$(echo "$t_faulty / $t_ddrescue" | bc -l)"
  umount -l "$mnt" 2> /dev/null || true
  kill -9 "$server" 2> /dev/null || true
  server=""
  mnt=""
else
  echo "faulty medium: skipped (needs the sample card, FUSE and ddrescue)"
fi

if [[ -f "$card" ]] && command -v ewfacquire > /dev/null; then
  split -b 50M -d -a 3 --numeric-suffixes=1 "$card" "$work/card.img."
  ewfacquire -u -q -t "$work/card" -c deflate:fast -m removable "$card" > /dev/null
  cat "$card" "$work"/card.img.* "$work"/card.E01 > /dev/null
  run_raw() { "$cli" --no-system-drives --json --image "$card" basic --drive disk:0 --partition 1; }
  run_split() { "$cli" --no-system-drives --json --image "$work/card.img.001" basic --drive disk:0 --partition 1; }
  run_e01() { "$cli" --no-system-drives --json --image "$work/card.E01" basic --drive disk:0 --partition 1; }
  { read -r t_raw; read -r t_split; read -r t_e01; } < <(best_times run_raw run_split run_e01)
  same=$(diff -q <(run_raw) <(run_e01) > /dev/null && diff -q <(run_raw) <(run_split) > /dev/null &&
    echo "the same tree" || echo "DIFFERENT trees")
  printf 'Basic Search of the sample card: %s from all three\n' "$same"
  printf 'raw image            %8.3f s\n' "$t_raw"
  printf 'split (4 parts)      %8.3f s  ratio %.2f (goal: at most 1.50)\n' "$t_split" "$(echo "$t_split / $t_raw" | bc -l)"
  printf 'E01 (deflate fast)   %8.3f s  ratio %.2f (goal: at most 1.50)\n' "$t_e01" "$(echo "$t_e01 / $t_raw" | bc -l)"
else
  echo "E01 and split images: skipped (needs the sample card and ewfacquire)"
fi
