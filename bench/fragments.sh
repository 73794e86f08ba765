#!/usr/bin/env bash
# Photos in pieces: Photo Search with and without rebuilding against photorec (the file system's
# block size, which it reads from the card itself) on the fragment cards of
# tests/fixtures/make-fragment-fixtures: how many photos come back byte for byte (those in pieces,
# those whose first piece lies after a later one, those in one run), whether any photo called whole
# is not, and the longest carved photo against its original. Then, on the 2.1 GB card (its photos in
# the first 4 MiB, then empty space), Photo Search with rebuilding beside Photo Search without, the
# best of three each. FRAGMENTS_BRUTE_FORCE=1 adds photorec's brute-force mode (it takes about half
# an hour on the 2.1 GB card).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$root/build/bench/bin/pellora-cli"
[[ -x "$cli" ]] || cli="$root/build/default/bin/pellora-cli"
[[ -x "$cli" ]] || { echo "fragments: $cli is missing; run 'make bench'" >&2; exit 1; }
for tool in photorec python3 xz bc; do
  command -v "$tool" >/dev/null || { echo "fragments: $tool is missing; run scripts/install-deps bench" >&2; exit 1; }
done
# shellcheck source=lib/timing.bash
source "$root/bench/lib/timing.bash"

work=$(mktemp -d "$root/build/bench-fragments.XXXXXX")
trap 'rm -rf "$work"' EXIT
fixtures="$root/tests/fixtures/carving"
xz -dc "$fixtures/fragments-fat32.img.xz" >"$work/fat32.img"
truncate -s 2100M "$work/fat32.img"  # the card's empty rest (sparse)
xz -dc "$fixtures/fragments-ext2.img.xz" >"$work/ext2.img"

# count NAME CARD [JSON]: the check of what $work/out holds against the card's truth.
count() {
  python3 "$root/bench/check_fragments.py" "$work/$2.img" "$fixtures/fragments-$2.truth" "$work/out" ${3:+"$3"}
}
fresh() { rm -rf "$work/out" && mkdir -p "$work/out"; }

for card in fat32 ext2; do
  echo "== $card card"
  fresh
  "$cli" --no-system-drives --image "$work/$card.img" --json photo --drive disk:0 --dest "$work/out" >"$work/photo.json" 2>/dev/null
  echo "Photo Search:              $(count photo "$card" "$work/photo.json")"
  fresh
  "$cli" --no-system-drives --image "$work/$card.img" --json photo --drive disk:0 --dest "$work/out" --no-rebuild \
    >"$work/photo.json" 2>/dev/null
  echo "Photo Search --no-rebuild: $(count photo "$card" "$work/photo.json")"
  fresh
  (cd "$work/out" && photorec /d "$work/out/recup" /cmd "$work/$card.img" \
    fileopt,everything,disable,jpg,enable,wholespace,search >/dev/null 2>&1)
  echo "photorec:                  $(count photorec "$card")"
  if [[ ${FRAGMENTS_BRUTE_FORCE:-0} == 1 ]]; then
    fresh
    start=$(date +%s)
    (cd "$work/out" && photorec /d "$work/out/recup" /cmd "$work/$card.img" \
      options,paranoid_bf,fileopt,everything,disable,jpg,enable,wholespace,search >/dev/null 2>&1)
    echo "photorec brute force:      $(count photorec "$card")  ($(($(date +%s) - start)) s)"
  fi
done

echo "== the 2.1 GB card: rebuilding's cost"
cat "$work/fat32.img" >/dev/null
rebuild_run() { "$cli" --no-system-drives --image "$work/fat32.img" photo --drive disk:0 --dest "$work/out"; }
after_rebuild_run() { rm -rf "$work/out/Pellora"; }
plain_run() { "$cli" --no-system-drives --image "$work/fat32.img" photo --drive disk:0 --dest "$work/out" --no-rebuild; }
after_plain_run() { rm -rf "$work/out/Pellora"; }
fresh
mapfile -t best < <(best_times rebuild_run plain_run)
echo "Photo Search with / without rebuilding: $(echo "${best[0]} / ${best[1]}" | bc -l | xargs printf '%.2f')" \
  "(goal <= 2; best of three: ${best[0]} s / ${best[1]} s)"
