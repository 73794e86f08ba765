#!/usr/bin/env python3
"""Holds the clips Video Search rebuilt from a card of unfinished videos against their originals.

usage: check_unfinished_videos.py TRUTH-DIR SEARCH.json [CARD]

CARD: unfinished-card (the default: clips in one piece) or fragmented-card (clips written in turns
with other files, their runs from istat). For every cut clip of TRUTH-DIR/CARD.truth: the file rebuilt beside it (found by its
medium offset in the search's --json), the frames present in the cut (the original's video samples
whose every byte lies before the cut), the frames that decode identical to the original's
(ffmpeg -f framemd5, frame by frame in order), the duration against the frames present, whether
ffprobe reads it without a word on stderr, and whether a clip without a sibling was left alone.
"""
import json
import os
import subprocess
import sys


def framemd5(path):
    # Every decoded picture in the decoder's order: no frame dropped or doubled for its timestamp.
    out = subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-i', path, '-map', '0:v', '-fps_mode',
                          'passthrough', '-f', 'framemd5', '-'], capture_output=True, text=True).stdout
    return [line.split(',')[-1].strip() for line in out.splitlines() if line and not line.startswith('#')]


def main():
    truth_dir, search = sys.argv[1:3]
    card = sys.argv[3] if len(sys.argv) > 3 else 'unfinished-card'
    files = json.load(open(search))['files']
    by_offset = {}
    for f in files:
        by_offset.setdefault(f['offset'], []).append(f)
    rows = []
    failures = 0
    for line in open(os.path.join(truth_dir, card + '.truth')):
        if card == 'fragmented-card':
            # NAME LENGTH KIND SIBLING OFFSET+BYTES...: the clip starts where its first run does.
            name, length, kind, sibling, first = line.split()[:5]
            offset = first.split('+')[0]
        else:
            name, offset, length, _, kind, sibling = line.split()
        if kind != 'cut':
            continue
        offset, length = int(offset), int(length)
        stem = name.split('_')[0]
        packets = [tuple(map(int, l.split())) for l in open(os.path.join(truth_dir, stem + '.packets'))]
        present = sum(1 for o, s in packets if o + s <= length)
        found = by_offset.get(offset, [])
        rebuilt = [f for f in found if '_rebuilt.' in f['path']]
        if sibling == '-':
            left = not rebuilt and any('no movie box' in f.get('detail', '') for f in found)
            rows.append(f'{name:12} no sibling: {"left as found and named" if left else "REBUILT OR NOT NAMED"}')
            failures += 0 if left else 1
            continue
        if not rebuilt:
            rows.append(f'{name:12} NOT REBUILT ({present} frames present)')
            failures += 1
            continue
        path = rebuilt[0]['path']
        original = [l.split(',')[-1].strip() for l in open(os.path.join(truth_dir, stem + '.framemd5'))
                    if l.strip() and not l.startswith('#')]
        got = framemd5(path)
        # Pictures come out in display order, and a cut in decode order keeps no prefix of that:
        # each rebuilt picture is held against the original's pictures, each matched once.
        pool = {}
        for digest in original:
            pool[digest] = pool.get(digest, 0) + 1
        same = 0
        for digest in got:
            if pool.get(digest, 0) > 0:
                pool[digest] -= 1
                same += 1
        probe = subprocess.run(['ffprobe', '-v', 'error', '-show_entries', 'format=duration:stream=r_frame_rate',
                                '-select_streams', 'v:0', '-of', 'json', path], capture_output=True, text=True)
        info = json.loads(probe.stdout or '{}')
        num, den = map(int, info.get('streams', [{}])[0].get('r_frame_rate', '0/1').split('/'))
        frame = den / num if num else 0
        duration = float(info.get('format', {}).get('duration', 0))
        # Sound in step with the pictures: the clip lasts as long as its pictures, within one.
        in_sync = abs(duration - len(got) * frame) <= frame + 0.0015
        clean = probe.returncode == 0 and not probe.stderr.strip()
        share = same / present if present else 0
        ok = share >= 0.95 and in_sync and clean
        failures += 0 if ok else 1
        rows.append(f'{name:12} frames present {present:4}  rebuilt {len(got):4}  identical {same:4} '
                    f'({100 * share:5.1f} %)  duration {duration:.3f}s vs {len(got) * frame:.3f}s '
                    f'{"ok" if in_sync else "OFF"}  ffprobe {"clean" if clean else "ERRORS"}  '
                    f'[{rebuilt[0].get("detail", "")}]')
    print('\n'.join(rows))
    print(f'goals: {"met" if failures == 0 else f"{failures} clip(s) short"}')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
