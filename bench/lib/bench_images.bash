# Volumes of the benchmarks made by real tools (sourced, not run). Each is made once and kept in the
# media folder: the next run reuses it.

# fuse_image_filled MEDIA NAME SIZE MKFS MOUNT SCRIPT [ARG...]: the image MEDIA/NAME of SIZE (as
# truncate takes it), formatted by the command MKFS (the image's path is appended), attached as a
# loop device, mounted there with the FUSE command MOUNT and filled by running SCRIPT (Python, on
# stdin of python3) with the mount point and the ARGs. Needs FUSE and loop devices, as root. Prints
# its path.
fuse_image_filled() (
  set -euo pipefail
  local media=$1 name=$2 size=$3 mkfs=$4 mount=$5 script=$6
  shift 6
  local image="$media/$name"
  export PATH="$PATH:/usr/sbin:/sbin"
  if [[ ! -f "$image" ]]; then
    mkdir -p "$media"
    work=$(mktemp -d)
    mnt="$work/mnt"
    loop=""
    mkdir "$mnt"
    trap 'mountpoint -q "$mnt" && umount "$mnt"; [[ -n "$loop" ]] && losetup -d "$loop"; rm -rf "$work"' EXIT
    truncate -s "$size" "$work/volume.img"
    $mkfs "$work/volume.img" > /dev/null 2>&1
    loop=$(losetup -f --show "$work/volume.img")
    $mount "$loop" "$mnt" >&2
    mountpoint -q "$mnt" || { echo "$mount could not mount $loop" >&2; exit 1; }
    python3 - "$mnt" "$@" <<< "$script"
    umount "$mnt"
    losetup -d "$loop"
    loop=""
    mv "$work/volume.img" "$image"
  fi
  echo "$image"
)

# The photo tree of the listing benchmarks, as a Python script taking a mount point and a number of
# files: (files / 100) folders of 100 small photos and a folder of (files / 20) larger videos, then
# every 20th photo deleted. With a third argument, a FAT image, the mount point is a staging folder
# copied into the image with mtools and the deleted photos are deleted there; the files then have
# 8.3 names, as a camera gives them (mtools takes hours to make up short names for 10,000 long ones
# in one folder).
photo_tree_script() {
  cat <<'PY'
import os, subprocess, sys
mnt, files = sys.argv[1], int(sys.argv[2])
fat_image = sys.argv[3] if len(sys.argv) > 3 else None
folders = files // 100
def album(d):
    return os.path.join('DCIM', '%03dPELLO' % (d // 100), 'Album %04d' % d)
def photo(d, f):
    return os.path.join(album(d), 'IMG_%04d.JPG' % f if fat_image else 'IMG_%04d_%02d.JPG' % (d, f))
for d in range(folders):
    os.makedirs(os.path.join(mnt, album(d)))
    for f in range(100):
        with open(os.path.join(mnt, photo(d, f)), 'wb') as out:
            out.write(b'photo %d %d\n' % (d, f) * (1 + f % 7))
os.makedirs(os.path.join(mnt, 'Videos'))
for v in range(files // 20):
    with open(os.path.join(mnt, 'Videos', 'MOV%05d.MP4' % v if fat_image else 'clip %05d.mp4' % v), 'wb') as out:
        out.write(os.urandom(16) * 2000)
# Deleted last, so that no later file takes their places.
deleted = [photo(d, f) for d in range(folders) for f in range(0, 100, 20)]
if fat_image is None:
    for path in deleted:
        os.remove(os.path.join(mnt, path))
else:
    env = dict(os.environ, MTOOLS_SKIP_CHECK='1')
    subprocess.run(['mcopy', '-s', '-i', fat_image, os.path.join(mnt, 'DCIM'), os.path.join(mnt, 'Videos'), '::'],
                   check=True, env=env)
    for at in range(0, len(deleted), 500):
        subprocess.run(['mdel', '-i', fat_image] + ['::' + p for p in deleted[at:at + 500]], check=True, env=env)
PY
}

# The photo tree (FAT_BENCH_FILES = 200,000 files) on a 2 GiB FAT32 volume of 4 KiB clusters.
fat32_bench_image() (
  set -euo pipefail
  local files=${FAT_BENCH_FILES:-200000}
  local image="$1/basic-fat32-tree-${files}.img"
  export PATH="$PATH:/usr/sbin:/sbin"
  if [[ ! -f "$image" ]]; then
    mkdir -p "$1"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/staging"
    truncate -s 2G "$work/volume.img"
    mkfs.fat --invariant -F 32 -s 8 "$work/volume.img" > /dev/null
    python3 - "$work/staging" "$files" "$work/volume.img" <<< "$(photo_tree_script)"
    mv "$work/volume.img" "$image"
  fi
  echo "$image"
)

# The photo tree (EXFAT_BENCH_FILES = 200,000 files) on a 2 GiB exFAT volume of 4 KiB clusters.
exfat_bench_image() {
  local files=${EXFAT_BENCH_FILES:-200000}
  fuse_image_filled "$1" "basic-exfat-tree-${files}.img" 2G "mkfs.exfat -c 4096 -L BENCH" mount.exfat-fuse \
    "$(photo_tree_script)" "$files"
}
