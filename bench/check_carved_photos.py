"""Counts the placed photos that came back: check_carved_photos.py IMAGE MANIFEST FOLDER

Prints "W/T whole, E exact, output R": W photos that some recovered file begins with, E that some
recovered file equals byte for byte, of T placed; R the bytes of every recovered file over the
placed photos' bytes (files cut out of the videos count too).
"""

import os
import sys

KEY = 4096


def main(image, manifest, folder):
    by_key = {}
    carved_bytes = 0
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            if name == "report.xml" and "recup_dir" in base:
                continue  # photorec's own report
            carved_bytes += os.path.getsize(path)
            with open(path, "rb") as f:
                by_key.setdefault(f.read(KEY), []).append(path)
    whole = exact = total = photo_bytes = 0
    with open(image, "rb") as img, open(manifest) as listing:
        for line in listing:
            offset, length, kind = line.split()
            if kind != "jpg":
                continue
            total += 1
            photo_bytes += int(length)
            img.seek(int(offset))
            photo = img.read(int(length))
            found = [p for p in by_key.get(photo[:KEY], []) if open(p, "rb").read(len(photo)) == photo]
            whole += bool(found)
            exact += any(os.path.getsize(p) == len(photo) for p in found)
    print("%d/%d whole, %d exact, output %.2fx" % (whole, total, exact, carved_bytes / max(1, photo_bytes)))


if __name__ == "__main__":
    main(*sys.argv[1:])
