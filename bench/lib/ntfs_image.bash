# The NTFS volumes of the benchmarks (sourced, not run). Each is made once with mkntfs, filled
# through ntfs-3g (needs FUSE, as root) by a Python script, and kept in the media folder.

# shellcheck source=bench_images.bash
source "$(dirname "${BASH_SOURCE[0]}")/bench_images.bash"

# ntfs_image_filled MEDIA NAME SCRIPT [ARG...]: the image MEDIA/NAME, 1 GiB, 4 KiB clusters, made by
# running SCRIPT (Python, on stdin of python3) with the mount point and the ARGs. Prints its path.
ntfs_image_filled() {
  local media=$1 name=$2 script=$3
  shift 3
  fuse_image_filled "$media" "$name" 1G "mkntfs -F -Q -q -c 4096 -L BENCH" ntfs-3g "$script" "$@"
}

# The photo tree of bench_images.bash (NTFS_BENCH_FILES = 200,000 files).
ntfs_bench_image() {
  local files=${NTFS_BENCH_FILES:-200000}
  ntfs_image_filled "$1" "basic-ntfs-${files}.img" "$(photo_tree_script)" "$files"
}

# The widest trees the desktop program has to show: 100,000 empty folders (100 groups of 1,000)
# and one folder "Everything" of 100,000 small files.
ntfs_wide_image() {
  ntfs_image_filled "$1" "wide-ntfs-100000.img" "$(
    cat <<'PY'
import os, sys
mnt = sys.argv[1]
for g in range(100):
    for d in range(1000):
        os.makedirs(os.path.join(mnt, 'Folders', 'Group %03d' % g, 'Folder %05d' % (g * 1000 + d)))
os.makedirs(os.path.join(mnt, 'Everything'))
for f in range(100000):
    with open(os.path.join(mnt, 'Everything', 'file %06d.txt' % f), 'wb') as out:
        out.write(b'%d\n' % f)
PY
  )"
}
