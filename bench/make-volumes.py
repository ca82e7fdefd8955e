#!/usr/bin/env python3
"""Builds the reference volumes of the benchmark: sparse FAT32 images written by
mkfs.fat and mtools (one `mcopy -s` of a prepared folder tree per volume).

  a.img  2 GiB, 4 KiB clusters: 20,000 files (3 of 4 named .adf, long names)
         in 1,000 folders two levels deep (40 folders of 24 subfolders)
  b.img  2 GiB, 4 KiB clusters: one folder of 5,000 .adf files
  c.img  32 GiB, 32 KiB clusters: 100,000 files in 4,000 folders (100 folders
         of 39 subfolders); 20 of the folders hold 800 files with a full-size
         disk image after every 200 names, so their directory data lies in
         pieces between the images' data

  d.img  1 GiB, 4 KiB clusters: 100 folders of three full-size disk images
         each, so every folder lies between megabytes of file data (not one
         of the three reference volumes; built and measured when named)
  e.img  32 GiB, 64 KiB clusters (how large sticks are formatted): 100,000
         files in 5,000 folders (100 folders of 49 subfolders, 20 files in
         each folder); every file holds a few hundred bytes, so it takes a
         cluster and the folders lie between file data, as on a real stick

On a-c files are empty (they take directory records but no clusters) except the
full-size images, so the images stay small on disk; e takes about 0.8 GB. A volume that is already
there with a stamp of the same recipe is kept: running this again costs nothing.

Usage: make-volumes.py OUTDIR [a b c d e]   (default: a b c e)
"""

import os
import shutil
import subprocess
import sys
import tempfile

RECIPE = "1"  # bump when a volume's recipe changes, so old images are rebuilt

ADF_SIZE = 901120  # an 880 KiB Amiga disk image

TITLES = [
    "Quiet Harbour", "Sky Courier", "Lantern Keep", "Iron Meadow", "Copper Tide",
    "Hollow Signal", "Amber Run", "North Relay", "Glass Orchard", "Salt Engine",
    "Paper Comet", "Velvet Circuit", "Stone Lagoon", "Echo Valley", "Frost Market",
]
OTHER_EXTENSIONS = [".txt", ".dms", ".nfo", ".ipf"]


def file_name(number, adf):
    """A long name whose first six characters differ from every other name in
    its folder (mtools then never searches for numeric tails)."""
    title = TITLES[number % len(TITLES)]
    disk = number % 3 + 1
    stem = f"{number:05d} {title} (19{86 + number % 8})(Disk {disk} of 3)"
    return stem + (".adf" if adf else OTHER_EXTENSIONS[number % len(OTHER_EXTENSIONS)])


def write_files(folder, first, count, all_adf=False, big_every=0, small=0):
    os.makedirs(folder, exist_ok=True)
    for k in range(count):
        number = first + k
        name = file_name(number, all_adf or number % 4 != 0)
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            if big_every and k % big_every == big_every // 2:
                f.truncate(ADF_SIZE)  # sparse on the host; mcopy writes it whole
            elif small:
                f.write(name.encode()[:small].ljust(small, b"."))


def tree_a(root):
    number = 1
    for top in range(40):
        parent = os.path.join(root, f"Collection {top:02d} Games")
        write_files(parent, number, 20)
        number += 20
        for sub in range(24):
            write_files(os.path.join(parent, f"Set {top:02d}-{sub:02d} Disks"), number, 20)
            number += 20
    assert number - 1 == 20000


def tree_b(root):
    write_files(os.path.join(root, "All Games"), 1, 5000, all_adf=True)


def tree_c(root):
    folders = []
    for top in range(100):
        parent = os.path.join(root, f"Archive {top:03d}")
        folders.append(parent)
        for sub in range(39):
            folders.append(os.path.join(parent, f"Shelf {top:03d}-{sub:02d}"))
    assert len(folders) == 4000
    fragmented = set(range(99, 4000, 200))  # 20 leaf folders spread over the volume
    plain = len(folders) - len(fragmented)
    per_folder, extra = divmod(100000 - 800 * len(fragmented), plain)
    number = 1
    seen_plain = 0
    for index, folder in enumerate(folders):
        if index in fragmented:
            write_files(folder, number, 800, big_every=200)
            number += 800
        else:
            count = per_folder + (1 if seen_plain < extra else 0)
            seen_plain += 1
            write_files(folder, number, count)
            number += count
    assert number - 1 == 100000


def tree_d(root):
    for index in range(100):
        folder = os.path.join(root, f"Folder {index:03d}")
        os.makedirs(folder)
        for disk in range(3):
            with open(os.path.join(folder, file_name(index * 3 + disk + 1, True)), "wb") as f:
                f.truncate(ADF_SIZE)


def tree_e(root):
    number = 1
    for top in range(100):
        parent = os.path.join(root, f"Library {top:03d}")
        write_files(parent, number, 20, small=300)
        number += 20
        for sub in range(49):
            write_files(os.path.join(parent, f"Box {top:03d}-{sub:02d}"), number, 20, small=300)
            number += 20
    assert number - 1 == 100000


VOLUMES = {
    # name: (size, sectors per cluster of 512 bytes, tree builder)
    "a": (2 << 30, 8, tree_a),
    "b": (2 << 30, 8, tree_b),
    "c": (32 << 30, 64, tree_c),
    "d": (1 << 30, 8, tree_d),
    "e": (32 << 30, 128, tree_e),
}
DEFAULT = ["a", "b", "c", "e"]


def run(argv):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    subprocess.run(argv, check=True, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def build(outdir, name):
    size, per_cluster, make_tree = VOLUMES[name]
    image = os.path.join(outdir, f"{name}.img")
    stamp = image + ".recipe"
    want = f"{RECIPE} {size} {per_cluster}\n"
    if os.path.exists(image) and os.path.exists(stamp) and open(stamp).read() == want:
        print(f"{image}: present")
        return
    for path in (image, stamp):
        if os.path.exists(path):
            os.remove(path)
    work = tempfile.mkdtemp(prefix=f"tree-{name}-", dir=outdir)
    try:
        tree = os.path.join(work, "tree")
        make_tree(tree)
        partial = os.path.join(work, "volume.img")
        with open(partial, "wb") as f:
            f.truncate(size)
        run(["mkfs.fat", "-F", "32", "-S", "512", "-s", str(per_cluster), "-n", f"BENCH{name.upper()}", partial])
        sources = [os.path.join(tree, entry) for entry in sorted(os.listdir(tree))]
        run(["mcopy", "-s", "-i", partial] + sources + ["::/"])
        os.replace(partial, image)
        with open(stamp, "w") as f:
            f.write(want)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{image}: built")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    outdir = sys.argv[1]
    names = sys.argv[2:] or DEFAULT
    os.makedirs(outdir, exist_ok=True)
    for name in names:
        if name not in VOLUMES:
            sys.exit(f"unknown volume {name}; known: {' '.join(sorted(VOLUMES))}")
        build(outdir, name)


if __name__ == "__main__":
    main()
