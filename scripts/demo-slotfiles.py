#!/usr/bin/env python3
"""Writes the two slot files of the demo drive: SELECTOR.ADF (an empty
901,120-byte disk image holding a table) and HXCSDFE.CFG (a small table with
room for 254 slots).

Usage: demo-slotfiles.py OUTDIR SELECTOR_ENTRIES HXC_ENTRIES
  SELECTOR_ENTRIES: comma-separated indexes into the images listed on stdin
  HXC_ENTRIES:      comma-separated slots, each "A" or "A+B" (indexes)
stdin: one image per line, "first-cluster<TAB>size<TAB>file name".

Layouts (little-endian):
  SELECTOR.ADF  header at 168982: slot count (16 bit, slot 0 included), last used,
                usage count; 128-byte records from 170112: short name (12),
                0, first cluster (32), size (32), long name (40), zeros.
  HXCSDFE.CFG   header at 22: slot count (8 bit, slot 0 included), last used (8),
                usage count (16); from 1152 one pair of 64-byte records per slot
                (Disk A, Disk B): name (12), 0, first cluster (32), size (32),
                description (17), zeros.
"""

import os
import struct
import sys

ADF_SIZE = 901_120
SELECTOR_HEADER = 168_982
SELECTOR_RECORDS = 170_112
HXC_HEADER = 22
HXC_RECORDS = 1152
HXC_SIZE = HXC_RECORDS + 128 * 254


def text(name, width):
    data = name.encode('cp1252', errors='replace')[:width]
    return data + b'\0' * (width - len(data))


def selector_record(image):
    cluster, size, name = image
    return (text(name, 12) + b'\0' + struct.pack('<II', cluster, size) + text(name, 40)).ljust(128, b'\0')


def hxc_record(image):
    if image is None:
        return b'\0' * 64
    cluster, size, name = image
    return (text(name, 12) + b'\0' + struct.pack('<II', cluster, size) + text(name, 17)).ljust(64, b'\0')


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    outdir, selector_list, hxc_list = sys.argv[1:]
    images = []
    for line in sys.stdin.read().splitlines():
        cluster, size, name = line.split('\t', 2)
        images.append((int(cluster), int(size), name))

    selector = bytearray(ADF_SIZE)
    chosen = [images[int(i)] for i in selector_list.split(',') if i]
    struct.pack_into('<HHH', selector, SELECTOR_HEADER, len(chosen) + 1, 0, 0)
    for k, image in enumerate(chosen):
        selector[SELECTOR_RECORDS + 128 * k:SELECTOR_RECORDS + 128 * (k + 1)] = selector_record(image)

    hxc = bytearray(HXC_SIZE)
    slots = [slot.split('+') for slot in hxc_list.split(',') if slot]
    struct.pack_into('<BBH', hxc, HXC_HEADER, len(slots) + 1, 0, 0)
    for k, slot in enumerate(slots):
        disk_a = images[int(slot[0])]
        disk_b = images[int(slot[1])] if len(slot) > 1 else None
        hxc[HXC_RECORDS + 128 * k:HXC_RECORDS + 128 * (k + 1)] = hxc_record(disk_a) + hxc_record(disk_b)

    with open(os.path.join(outdir, 'SELECTOR.ADF'), 'wb') as f:
        f.write(selector)
    with open(os.path.join(outdir, 'HXCSDFE.CFG'), 'wb') as f:
        f.write(hxc)


if __name__ == '__main__':
    main()
