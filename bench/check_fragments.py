#!/usr/bin/env python3
"""Compares what a search wrote with the truth of a fragment card (tests/fixtures/make-fragment-fixtures):
how many of its photos came back byte for byte, split into those that lay in pieces (and of those,
the ones whose first piece lies after a later one) and those that lay in one run; with a Pellora
--json document, also whether any photo marked whole is not byte-identical and the longest carved
file against the photo that starts where it does.

usage: check_fragments.py IMAGE TRUTH OUTDIR [JSON]
prints one line: key=value ...
"""
import hashlib
import json
import os
import sys


def read_truth(image, truth):
    photos = []
    with open(image, "rb") as medium, open(truth) as lines:
        for line in lines:
            kind, name, size, runs = line.split()
            if kind != "photo":
                continue
            runs = [tuple(int(x) for x in r.split("+")) for r in runs.split(",")]
            data = b""
            for offset, length in runs:
                medium.seek(offset)
                data += medium.read(length)
            photos.append({"name": name, "size": int(size), "runs": runs, "data": data,
                           "out_of_order": any(b[0] < a[0] for a, b in zip(runs, runs[1:]))})
    return photos


def main(image, truth, outdir, report=None):
    photos = read_truth(image, truth)
    written = {}
    for folder, _, names in os.walk(outdir):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                written.setdefault(hashlib.sha256(f.read()).hexdigest(), path)
    found = {p["name"]: hashlib.sha256(p["data"]).hexdigest() in written for p in photos}
    pieces = [p for p in photos if len(p["runs"]) > 1]
    wrapped = [p for p in pieces if p["out_of_order"]]
    single = [p for p in photos if len(p["runs"]) == 1]
    out = {
        "fragmented": "%d/%d" % (sum(found[p["name"]] for p in pieces), len(pieces)),
        "out_of_order": "%d/%d" % (sum(found[p["name"]] for p in wrapped), len(wrapped)),
        "one_run": "%d/%d" % (sum(found[p["name"]] for p in single), len(single)),
    }
    missed = [p["name"] for p in photos if not found[p["name"]]]
    if report:
        with open(report) as f:
            files = json.load(f)["files"]
        truths = {hashlib.sha256(p["data"]).hexdigest() for p in photos}
        starts = {p["runs"][0][0]: p["size"] for p in photos}
        false_whole, longest = 0, 0.0
        for entry in files:
            path = entry["path"]
            if not os.path.isabs(path):
                pass
            with open(path, "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            if entry.get("verdict") == "whole" and digest not in truths:
                false_whole += 1
            if entry["offset"] in starts:
                longest = max(longest, entry["bytes"] / starts[entry["offset"]])
        out["whole_not_identical"] = false_whole
        out["longest"] = "%.2fx" % longest
    print(" ".join("%s=%s" % kv for kv in out.items()) + ("  missed: " + ",".join(missed) if missed else ""))


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    main(*sys.argv[1:])
