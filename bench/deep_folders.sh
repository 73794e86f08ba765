#!/usr/bin/env bash
# A folder tree 10,000 deep (bench/make_deep_folder_image.py): the memory a Basic Search takes to
# list it, save it and write its recovery log, and loading that log again (goal: each under
# 500 MB), and how deep the deepest folder of the loaded tree lies (at most 4,096).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$root/build/bench/bin/pellora-cli"
[ -x "$cli" ] || cli="$root/build/default/bin/pellora-cli"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/make_deep_folder_image.py" 10000 "$work/deep.img"
peak() {  # peak resident memory of a command, in MB (a save that could not write every folder ends non-zero)
  /usr/bin/time -f '%M' -o "$work/rss" "$@" > "$work/out" 2>/dev/null || true
  echo $(($(tail -n 1 "$work/rss") / 1024))
}
cmd=("$cli" --yes --no-system-drives --volume-image "$work/deep.img")
printf 'Basic Search (list)      %6d MB\n' "$(peak "${cmd[@]}" basic --drive vol:D)"
printf 'Basic Search + save      %6d MB\n' "$(peak "${cmd[@]}" basic --drive vol:D --save "$work/saved")"
printf 'Basic Search + log       %6d MB\n' "$(peak "${cmd[@]}" basic --drive vol:D --log-out "$work/deep.DMC")"
printf 'load log                 %6d MB\n' "$(peak "${cmd[@]}" load-log "$work/deep.DMC")"
printf 'deepest folder saved     %6d levels\n' \
  "$(find "$work/saved" -type d -printf '%d\n' | sort -n | tail -1)"
