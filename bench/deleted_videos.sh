#!/usr/bin/env bash
# Deleted camera clips whose chains are gone (the card not formatted: their entries remain): Basic
# Search's save against The Sleuth Kit's icat of the same deleted entries, on the cards of
# tests/fixtures/make-video-fixtures written with the clips deleted (exFAT 4 KiB and FAT32 2 KiB
# clusters; clips of 2, 8 and 16 seconds): byte-identical clips (fragmented ones apart), clips
# saved as whole that are not (neither named partial nor unchecked in Error_Log.txt), and the
# save's wall and CPU time. Needs root, loop devices, FUSE, ffmpeg, exfatprogs, exfat-fuse, mtools
# and sleuthkit; DELETED_BENCH_SCALES sets the clip lengths (seconds / 2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$root/build/bench/bin/pellora-cli"
[[ -x "$cli" ]] || cli="$root/build/default/bin/pellora-cli"
[[ -x "$cli" ]] || { echo "deleted_videos: $cli is missing; run 'make bench'" >&2; exit 1; }
export PATH="$PATH:/usr/sbin:/sbin"
for tool in ffmpeg mkfs.exfat mount.exfat-fuse mcopy fls icat /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "deleted_videos: $tool is missing (scripts/install-deps bench)" >&2; exit 1; }
done
if [[ $EUID -ne 0 || ! -e /dev/fuse ]] || ! losetup -f >/dev/null 2>&1; then
  echo "deleted_videos: skipped (writing the cards needs root, loop devices and FUSE)"
  exit 0
fi
log="$(dirname "$cli")/Error_Log.txt"
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-deleted.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "== Deleted camera clips: Basic Search's save against icat (The Sleuth Kit) of the deleted entries"
for scale in ${DELETED_BENCH_SCALES:-1 4 8}; do
  cards="$work/cards-$scale"
  "$root/tests/fixtures/make-video-fixtures" "$cards" "$scale" delete >/dev/null
  for card in video-card-deleted video-card-fat32-deleted; do
    image="$cards/$card.img"
    rm -f "$log"
    rm -rf "$work/out"
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$cli" --no-system-drives --image "$image" --yes basic \
      --drive disk:0 --save "$work/out" >"$work/save.log" 2>&1 ||
      { echo "deleted_videos: the save failed" >&2; tail -5 "$work/save.log" >&2; exit 1; }
    python3 - "$image" "$work/out" "$log" "$(cat "$work/time")" "$scale" <<'PY'
import hashlib, os, re, subprocess, sys
image, out, log, times, scale = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].split(), sys.argv[5]
named = open(log, encoding='utf-16').read() if os.path.exists(log) else ''
entries = {}
for line in subprocess.run(['fls', '-r', '-p', '-d', image], capture_output=True, text=True).stdout.splitlines():
    m = re.match(r'r/r \* (\d+):\s+(.*)$', line)
    if m:
        entries[os.path.basename(m.group(2))[1:].upper()] = (m.group(1), m.group(2))
ours = theirs = wrong = 0
ours_frag = theirs_frag = fragmented = 0
clips = [line.split() for line in open(image[:-4] + '.truth')]
for name, digest, length, runs, *_ in clips:
    inode, path = entries[name[1:].upper()]
    saved = os.path.join(out, path)
    got = hashlib.sha256(open(saved, 'rb').read()).hexdigest() if os.path.exists(saved) else ''
    icat = hashlib.sha256(subprocess.run(['icat', '-r', image, inode], capture_output=True).stdout).hexdigest()
    frag = int(runs) > 1
    fragmented += frag
    ours += got == digest
    ours_frag += frag and got == digest
    theirs += icat == digest
    theirs_frag += frag and icat == digest
    wrong += got != digest and saved not in named
fs = 'FAT32' if 'fat32' in image else 'exFAT'
print(f'-- {fs}, clips x{scale}: ours {ours}/{len(clips)} identical (fragmented {ours_frag}/{fragmented}), '
      f'saved as whole wrongly {wrong}; icat {theirs}/{len(clips)} (fragmented {theirs_frag}/{fragmented}); '
      f'save {times[0]} s wall, {float(times[1]) + float(times[2]):.2f} s CPU')
PY
  done
done
