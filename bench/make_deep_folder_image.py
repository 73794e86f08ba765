#!/usr/bin/python3
"""Makes a FAT16 volume whose folders nest DEPTH deep: /D/D/D/.../D, one folder per cluster, and a
file DEEP.TXT in the deepest. mkfs.fat lays out the volume; the folders are written straight into
it (mtools cannot make paths that long).

usage: make_deep_folder_image.py DEPTH IMAGE
"""

import os
import struct
import subprocess
import sys

SECTOR = 512


def entry(name, attr, cluster, size=0):
    if name in (".", ".."):
        short = name.ljust(11).encode()
    else:
        base, _, ext = name.partition(".")
        short = base.ljust(8).encode() + ext.ljust(3).encode()
    # 2024-05-06 07:08:10
    time, date = (7 << 11) | (8 << 5) | 5, ((2024 - 1980) << 9) | (5 << 5) | 6
    return short + struct.pack("<BBBHHHHHHHI", attr, 0, 0, time, date, date, 0, time, date, cluster, size)


def main(depth, image):
    clusters = depth + 1
    sectors = max(32768, clusters + 2048)
    if os.path.exists(image):
        os.remove(image)
    subprocess.run(["mkfs.fat", "--invariant", "-C", "-F", "16", "-s", "1", "-n", "DEEP", image, str(sectors // 2)],
                   check=True, stdout=subprocess.DEVNULL)
    with open(image, "r+b") as f:
        boot = f.read(SECTOR)
        reserved, fats, root_entries = struct.unpack_from("<H", boot, 14)[0], boot[16], struct.unpack_from("<H", boot, 17)[0]
        fat_sectors = struct.unpack_from("<H", boot, 22)[0]
        root_at = (reserved + fats * fat_sectors) * SECTOR
        data_at = root_at + root_entries * 32

        def cluster_at(n):
            return data_at + (n - 2) * SECTOR

        # Root (after the label mkfs.fat put there): the first folder; then each folder holds the
        # next; the last holds the file.
        f.seek(root_at + 32)
        f.write(entry("D", 0x10, 2))
        text = b"found at the bottom\n"
        for k in range(depth):
            me, parent = 2 + k, (0 if k == 0 else 1 + k)
            folder = entry(".", 0x10, me) + entry("..", 0x10, parent)
            if k + 1 < depth:
                folder += entry("D", 0x10, me + 1)
            else:
                folder += entry("DEEP.TXT", 0x20, me + 1, len(text))
            f.seek(cluster_at(me))
            f.write(folder.ljust(SECTOR, b"\0"))
        f.seek(cluster_at(2 + depth))
        f.write(text)
        # Every cluster used is a chain of one.
        for copy in range(fats):
            f.seek((reserved + copy * fat_sectors) * SECTOR + 4)
            f.write(b"\xff\xff" * clusters)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(int(sys.argv[1]), sys.argv[2])
