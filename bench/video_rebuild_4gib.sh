#!/usr/bin/env bash
# The speed figure of rebuilding fragmented videos: bench/video_rebuild.sh on a 4 GiB card of 24
# GoPro-like pairs (written once, then kept in build/bench-data), best of three runs of each search.
exec env VIDEO_BENCH_MIB=4096 VIDEO_BENCH_PAIRS=24 VIDEO_BENCH_RUNS="${VIDEO_BENCH_RUNS:-3}" \
  "$(dirname "$0")/video_rebuild.sh"
