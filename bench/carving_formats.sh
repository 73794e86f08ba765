#!/usr/bin/env bash
# Carved files against the originals on the carving fixture (files of 30 formats made by real tools
# on sector boundaries among random bytes, two of them damaged): Photo, Video and Signature Search
# with every type ticked, the same with --whole-sectors, and photorec with every format it knows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$root/build/bench/bin/pellora-cli"
[[ -x "$cli" ]] || cli="$root/build/default/bin/pellora-cli"
[[ -x "$cli" ]] || { echo "carving_formats: $cli is missing; run 'make bench'" >&2; exit 1; }
command -v photorec >/dev/null || { echo "carving_formats: photorec is missing; run scripts/install-deps bench" >&2; exit 1; }

work=$(mktemp -d "$root/build/bench-formats.XXXXXX")
trap 'rm -rf "$work"' EXIT
image="$work/formats.img"
manifest="$root/tests/fixtures/carving/formats.manifest"
xz -dc "$root/tests/fixtures/carving/formats.img.xz" >"$image"
check() { python3 "$root/bench/check_carved_formats.py" "$image" "$manifest" "$1"; }

pellora() {  # pellora OUT [OPTION...]: the three searches into OUT
  local out=$1
  shift
  mkdir -p "$out"
  "$cli" --no-system-drives --image "$image" photo --drive disk:0 --dest "$out" --thorough "$@" >/dev/null
  "$cli" --no-system-drives --image "$image" video --drive disk:0 --dest "$out" "$@" >/dev/null
  "$cli" --no-system-drives --image "$image" signature --drive disk:0 --dest "$out" "$@" >/dev/null
}

echo "image: $(($(stat -c %s "$image") >> 10)) KiB, $(wc -l <"$manifest") files ($(grep -c ' sectors ' "$manifest") damaged)"
pellora "$work/cut"
printf '%-34s %s\n' "Pellora (cut at the format's end)" "$(check "$work/cut")"
pellora "$work/sectors" --whole-sectors
printf '%-34s %s\n' "Pellora --whole-sectors" "$(check "$work/sectors")"
mkdir -p "$work/photorec"
(cd "$work" && photorec /log /d "$work/photorec/recup_dir" /cmd "$image" \
  partition_none,options,paranoid,fileopt,everything,enable,search >/dev/null 2>&1)
printf '%-34s %s\n' "photorec (every format)" "$(check "$work/photorec")"
echo "(goal: every intact file exact, no extra file, output <= 1.05x)"
