"""How carved files compare with the originals: check_carved_formats.py IMAGE MANIFEST FOLDER

IMAGE and MANIFEST are those of tests/fixtures/make-carving-fixtures (OFFSET LENGTH SEARCH EXPECT
NAME per line). Prints one line:
  exact E/I: intact originals that some carved file equals byte for byte
  whole W/A: originals (damaged ones too) that some carved file begins with
  extra X: carved files that begin with no original's first sector (cut out of another file)
  output R: bytes carved / bytes of the originals
"""

import os
import sys


def main(image, manifest, folder):
    with open(image, "rb") as f:
        disk = f.read()
    originals = []
    with open(manifest) as listing:
        for line in listing:
            offset, length, _, expect, name = line.split()
            originals.append((disk[int(offset):int(offset) + int(length)], expect == "exact", name))
    carved = []
    for base, _, names in os.walk(folder):
        for name in names:
            if name == "report.xml" and "recup_dir" in base:
                continue  # photorec's own report
            with open(os.path.join(base, name), "rb") as f:
                carved.append(f.read())
    exact = sum(1 for data, intact, _ in originals if intact and data in carved)
    intact = sum(1 for _, ok, _ in originals if ok)
    whole = sum(1 for data, _, _ in originals if any(c.startswith(data) for c in carved))
    starts = {data[:512] for data, _, _ in originals}
    extra = sum(1 for c in carved if c[:512] not in starts)
    missing = [name for data, ok, name in originals if ok and data not in carved]
    ratio = sum(len(c) for c in carved) / sum(len(d) for d, _, _ in originals)
    print("exact %d/%d, whole %d/%d, extra %d, output %.2fx%s" %
          (exact, intact, whole, len(originals), extra, ratio,
           "  (not exact: %s)" % " ".join(missing) if missing else ""))


if __name__ == "__main__":
    main(*sys.argv[1:])
