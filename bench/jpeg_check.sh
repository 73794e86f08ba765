#!/usr/bin/env bash
# The JPEG check's speed on the photos of the 1 GiB carving image, and Photo Search of that image
# (every photo checked) beside a copy of it, in one run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/bench/bin"
[[ -x "$bin/bench-jpeg-check" ]] || bin="$root/build/default/bin"
for program in bench-jpeg-check pellora-cli; do
  [[ -x "$bin/$program" ]] || { echo "jpeg_check: $bin/$program is missing; run 'make bench'" >&2; exit 1; }
done
# shellcheck source=lib/carving_image.bash
source "$root/bench/lib/carving_image.bash"
# shellcheck source=lib/timing.bash
source "$root/bench/lib/timing.bash"
big=$(carving_image "${CARVING_BENCH_MIB:-1024}")
work=$(mktemp -d "$root/build/bench-jpeg-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat "$big" >/dev/null

"$bin/bench-jpeg-check" "$big" "$big.manifest"
copy_run() { cp "$big" "$work/copy.img"; }
after_copy_run() { rm -f "$work/copy.img"; }
photo_run() { "$bin/pellora-cli" --no-system-drives --image "$big" photo --drive disk:0 --dest "$work" >/dev/null; }
after_photo_run() { rm -rf "$work/Pellora"; }
mapfile -t best < <(best_times copy_run photo_run)
echo "Photo Search with verdicts / cp wall time: $(awk -v a="${best[1]}" -v b="${best[0]}" 'BEGIN { printf "%.2f", a / b }')" \
  "(best of three: ${best[1]} s / ${best[0]} s)"
