#!/usr/bin/env python3
"""Scores what a search brought back of a card's clips: per clip of IMAGE.truth (fragmented or in
one piece), whether a recovered file is byte-identical (sha256), and the share of its video frames
that a recovered file holds identical (ffmpeg -f framemd5, best recovered file per clip). With an
error log, also how many byte-identical or not files the search called whole.

usage: check_rebuilt_videos.py IMAGE OUTDIR [ERROR_LOG]"""
import collections
import hashlib
import os
import re
import subprocess
import sys

image, outdir = sys.argv[1], sys.argv[2]
error_log = sys.argv[3] if len(sys.argv) > 3 else None
clips = image + '.clips'


def frames(path):
    run = subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'quiet', '-err_detect', 'ignore_err', '-i', path,
                          '-map', '0:v:0', '-f', 'framemd5', '-'], capture_output=True, text=True)
    return [line.split(',')[-1].strip() for line in run.stdout.splitlines() if line and not line.startswith('#')]


truth = []
for line in open(image + '.truth'):
    name, original, digest, length, runs = line.split()
    truth.append((name, original, digest, int(length), int(runs)))

recovered = {}
for folder, _, files in os.walk(outdir):
    for f in files:
        path = os.path.join(folder, f)
        if re.search(r'\.(mp4|mov|m4v|3gp)$', f, re.I):
            recovered[path] = hashlib.sha256(open(path, 'rb').read()).hexdigest()
by_digest = collections.Counter(recovered.values())
frame_cache = {}


def frames_of(path):
    if path not in frame_cache:
        frame_cache[path] = frames(path)
    return frame_cache[path]


stats = {True: [0, 0, 0, 0], False: [0, 0, 0, 0]}  # fragmented?: clips, identical, frames right, frames
for name, original, digest, length, runs in truth:
    if name.startswith('FILL') and runs == 1:
        # The filling clips written whole: counted once each by content.
        pass
    fragmented = runs > 1
    s = stats[fragmented]
    s[0] += 1
    if by_digest[digest] > 0:
        s[1] += 1
        by_digest[digest] -= 1
    if fragmented:
        want = frames_of(os.path.join(clips, original))
        best = 0
        for path in recovered:
            got = set(frames_of(path))
            best = max(best, sum(1 for f in want if f in got))
        s[2] += best
        s[3] += len(want)

whole_wrong = whole_right = 0
if error_log and os.path.exists(error_log):
    text = open(error_log, 'rb').read().decode('utf-16-le', 'replace')
    named = set(re.findall(r'(\S+\.(?:MP4|MOV|M4V|3GP)) is (?:partial|unchecked)', text))
    digests = {d for (_, _, d, _, _) in truth}
    for path, digest in recovered.items():
        if os.path.basename(path) in {os.path.basename(n) for n in named}:
            continue
        if digest in digests:
            whole_right += 1
        else:
            whole_wrong += 1

frag = stats[True]
one = stats[False]
print(f'fragmented clips: {frag[1]}/{frag[0]} byte-identical, frames {frag[2]}/{frag[3]} identical'
      f' ({100.0 * frag[2] / max(1, frag[3]):.1f} %)')
print(f'clips in one piece: {one[1]}/{one[0]} byte-identical')
if error_log:
    print(f'called whole: {whole_right} byte-identical, {whole_wrong} not')
