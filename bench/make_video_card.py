#!/usr/bin/env python3
"""A card of camera videos for the rebuild bench: an exFAT card written through exfat-fuse over a
loop device the way cameras write (GoPro-like main clips and their LRV twins appended in turns,
about 1 MiB and 26 KiB a round, photos between rounds; phone-like clips in 512 KiB appends in turns
with a log file; a deleted file first, so that holes exist), filled up with clips written whole,
then quick-formatted. The clips' true runs come from istat before the format.

usage: make_video_card.py IMAGE MIB [PAIRS]   (root, loop devices, FUSE, ffmpeg, exfatprogs, exfat-fuse)
Writes IMAGE, IMAGE.truth (name sha256 length runs) and IMAGE.clips/ (the original clips)."""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

image, mib = sys.argv[1], int(sys.argv[2])
pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 6
clips = image + '.clips'
shutil.rmtree(clips, ignore_errors=True)
os.makedirs(clips)
work = tempfile.mkdtemp()
mnt = os.path.join(work, 'mnt')
os.makedirs(mnt)


def ff(*args):
    subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-y', *args], check=True)


def clip(name, seconds, size, rate, vcodec, bitrate, acodec, hue, extra=()):
    video = f'testsrc2=size={size}:rate={rate},hue=h={hue}'
    args = ['-f', 'lavfi', '-i', video, '-f', 'lavfi', '-i', f'sine=frequency={200 + hue}:sample_rate=48000',
            '-t', str(seconds), '-c:v', vcodec, '-preset', 'ultrafast', '-b:v', bitrate, '-g', '30',
            '-pix_fmt', 'yuv420p', '-c:a', acodec]
    if vcodec == 'libx265':
        args += ['-x265-params', 'log-level=error']
    ff(*args, *extra, '-f', 'mov' if name.endswith('.MOV') else 'mp4', os.path.join(clips, name))
    return os.path.join(clips, name)


# GoPro-like pairs: 1 MiB a second main (about 8 Mbit/s), 26 KiB a second LRV.
made = []
for i in range(pairs):
    codec = 'libx265' if i % 3 == 2 else 'libx264'
    made.append((clip(f'GX01{i:04d}.MP4', 12, '640x360', 30, codec, '8M', 'aac', i * 37), 1 << 20))
    made.append((clip(f'GL01{i:04d}.LRV', 12, '160x90', 15, 'libx264', '200k', 'aac', i * 37), 26 << 10))
phones = [clip(f'PHONE{i:03d}.MOV', 8, '480x272', 30, 'libx264', '4M', 'pcm_s16le', 100 + i * 51)
          for i in range(max(1, pairs // 2))]
whole = [clip(f'WHOLE{i:03d}.MP4', 20, '640x360', 30, 'libx264', '16M', 'aac', 200 + i * 23) for i in range(3)]
photos = []
for i in range(pairs * 4):
    path = os.path.join(work, f'IMG_{i:04d}.JPG')
    ff('-f', 'lavfi', '-i', f'mandelbrot=size=1024x768:start_scale={1 + i * 0.37}', '-frames:v', '1', '-q:v', '3', path)
    photos.append(path)

subprocess.run(['truncate', '-s', f'{mib}M', image], check=True)
loop = subprocess.run(['losetup', '-f', '--show', image], capture_output=True, text=True, check=True).stdout.strip()
try:
    subprocess.run(['mkfs.exfat', '-L', 'CAMERA', loop], check=True, capture_output=True)
    subprocess.run(['mount.exfat-fuse', loop, mnt], check=True, capture_output=True)
    folder = os.path.join(mnt, 'DCIM', '100GOPRO')
    os.makedirs(folder)

    def append(path, data):
        with open(path, 'ab') as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())

    with open(os.path.join(mnt, 'OLD.BIN'), 'wb') as f:
        f.write(os.urandom(5 << 20))
    shutil.copy(photos[0], os.path.join(folder, 'IMG_OLD.JPG'))
    os.sync()
    os.remove(os.path.join(mnt, 'OLD.BIN'))
    photo = 1
    for p in range(0, len(made), 2):
        (main, main_step), (lrv, lrv_step) = made[p], made[p + 1]
        a, b = open(main, 'rb').read(), open(lrv, 'rb').read()
        at_a = at_b = rounds = 0
        while at_a < len(a) or at_b < len(b):
            if at_a < len(a):
                append(os.path.join(folder, os.path.basename(main)), a[at_a:at_a + main_step])
                at_a += main_step
            if at_b < len(b):
                append(os.path.join(folder, os.path.basename(lrv)), b[at_b:at_b + lrv_step])
                at_b += lrv_step
            rounds += 1
            if rounds % 4 == 0 and photo < len(photos):
                shutil.copy(photos[photo], os.path.join(folder, os.path.basename(photos[photo])))
                photo += 1
    for phone in phones:
        data = open(phone, 'rb').read()
        for at in range(0, len(data), 512 << 10):
            append(os.path.join(mnt, 'DCIM', os.path.basename(phone)), data[at:at + (512 << 10)])
            append(os.path.join(mnt, 'DCIM', 'PHONE.LOG'), (f'at {at}\n' * 2000).encode())
    # Filled up with clips written whole, one after the other.
    n = 0
    while shutil.disk_usage(mnt).free > (48 << 20):
        source = whole[n % len(whole)]
        shutil.copy(source, os.path.join(mnt, 'DCIM', f'FILL{n:04d}.MP4'))
        n += 1
    subprocess.run(['umount', mnt], check=True)
    time.sleep(1)
    fls = subprocess.run(['fls', '-r', '-p', image], capture_output=True, text=True, check=True).stdout
    lines = []
    for line in fls.splitlines():
        m = re.match(r'r/r (\d+):\s+(.*)$', line)
        if not m or not re.search(r'\.(MP4|LRV|MOV)$', m.group(2)):
            continue
        name = os.path.basename(m.group(2))
        original = name if not name.startswith('FILL') else os.path.basename(whole[int(name[4:8]) % len(whole)])
        data = open(os.path.join(clips, original), 'rb').read()
        stat = subprocess.run(['istat', image, m.group(1)], capture_output=True, text=True, check=True).stdout
        sectors = [int(s) for s in re.findall(r'\d+', stat.split('Sectors:')[1]) if s != '0']
        runs = []
        for sector in sectors:
            if runs and runs[-1][0] + runs[-1][1] == sector:
                runs[-1][1] += 1
            else:
                runs.append([sector, 1])
        lines.append(f'{name} {original} {hashlib.sha256(data).hexdigest()} {len(data)} {len(runs)}')
    open(image + '.truth', 'w').write('\n'.join(lines) + '\n')
    subprocess.run(['mkfs.exfat', '-L', 'CAMERA', loop], check=True, capture_output=True)
finally:
    subprocess.run(['umount', mnt], capture_output=True)
    subprocess.run(['losetup', '-d', loop])
    shutil.rmtree(work, ignore_errors=True)
print(image)
