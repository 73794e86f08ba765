#!/usr/bin/env bash
# Imaging with fragmented rescue maps, made by a script (no card has them at hand):
# 1. A map of 1,000,000 blocks (every other sector of a 488 MiB drive copied, the rest not tried):
#    `pellora-cli image` goes on from it to the end, against GNU ddrescue going on from the same map
#    (both read the same 500,000 sectors of a sparse file; time ratio).
# 2. bench-rescue-map on that map and on a map of 10,000,000 lines (every other sector of 4.8 GiB
#    unreadable): the load's time and peak memory, the cost of a progress report against a copy of
#    the whole map, the cost of a change of the map. ddrescuelog reading the 10,000,000-line map
#    (its summary, -t) is the baseline of the load.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=lib/timing.bash
source "$root/bench/lib/timing.bash"
cli="$root/build/bench/bin/pellora-cli"
[[ -x "$cli" ]] || cli="$root/build/default/bin/pellora-cli"
bench="$root/build/bench/bin/bench-rescue-map"
[[ -x "$bench" ]] || bench="$root/build/default/bin/bench-rescue-map"
media="$root/build/bench-media"
mkdir -p "$media"
work=$(mktemp -d "$media/maps.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Maps of `blocks` blocks of one sector each, alternating between two statuses.
make_map() {
  python3 - "$1" "$2" "$3" "$4" <<'PY'
import sys
path, blocks, first, second = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
with open(path, "w") as out:
    out.write("# Mapfile. Created by a script\n0x00000000     ?               1\n")
    lines = []
    for i in range(blocks):
        lines.append("0x%08X  0x00000200  %s\n" % (i * 512, first if i % 2 == 0 else second))
        if len(lines) == 100000:
            out.write("".join(lines))
            lines = []
    out.write("".join(lines))
PY
}

make_map "$work/million.map" 1000000 + '?'
truncate -s $((1000000 * 512)) "$work/drive.img"
truncate -s $((1000000 * 512)) "$work/ours.img"
truncate -s $((1000000 * 512)) "$work/theirs.img"
run_ours() { "$cli" --no-system-drives --image "$work/drive.img" image --drive "$work/drive.img" --out "$work/ours.img" --map "$work/ours.map"; }
before_ours() { cp "$work/million.map" "$work/ours.map"; }
run_theirs() { ddrescue -q "$work/drive.img" "$work/theirs.img" "$work/theirs.map"; }
before_theirs() { cp "$work/million.map" "$work/theirs.map"; }
best_ours=999999
best_theirs=999999
for _ in 1 2 3; do
  before_ours
  t=$(seconds run_ours)
  best_ours=$(smaller "$t" "$best_ours")
  if command -v ddrescue > /dev/null; then
    before_theirs
    t=$(seconds run_theirs)
    best_theirs=$(smaller "$t" "$best_theirs")
  fi
done
printf 'going on from a map of 1,000,000 blocks (500,000 sectors to read)\n'
printf 'pellora-cli image    %8.3f s\n' "$best_ours"
if command -v ddrescue > /dev/null; then
  printf 'ddrescue             %8.3f s\n' "$best_theirs"
  printf 'ratio pellora/ddrescue time: %.2f\n' "$(echo "$best_ours / $best_theirs" | bc -l)"
fi
"$bench" "$work/million.map"

make_map "$work/ten-million.map" 10000000 + -
printf '\na map of 10,000,000 lines (%s MiB)\n' "$(($(stat -c %s "$work/ten-million.map") >> 20))"
"$bench" "$work/ten-million.map"
if command -v ddrescuelog > /dev/null; then
  t=$(seconds ddrescuelog -t "$work/ten-million.map")
  printf 'ddrescuelog -t       %8.3f s, peak %s MiB\n' "$t" "$(($(peak_kib ddrescuelog -t "$work/ten-million.map") / 1024))"
fi
