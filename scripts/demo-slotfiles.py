#!/usr/bin/env python3
"""Writes the two slot files of the demo drive: SELECTOR.ADF (an empty
901,120-byte disk image holding a table) and HXCSDFE.CFG (a small table with
room for 254 slots in version 1, 999 in version 2).

Usage: demo-slotfiles.py OUTDIR SELECTOR_ENTRIES HXC_ENTRIES [HXC_VERSION]
  SELECTOR_ENTRIES: comma-separated indexes into the images listed on stdin
  HXC_ENTRIES:      comma-separated slots, each "A" or "A+B" (indexes)
  HXC_VERSION:      1 (the default) or 2
stdin: one image per line, "first-cluster<TAB>size<TAB>file name<TAB>8.3 name"
(the 11 name bytes of its directory record, "HARBOU~1ADF").

Layouts (little-endian):
  SELECTOR.ADF  header at 168982: slot count (16 bit, slot 0 included), last used,
                usage count; 128-byte records from 170112: short name (12),
                0, first cluster (32), size (32), long name (40), zeros.
  HXCSDFE.CFG   "HXCFECFGV1.0" or "HXCFECFGV2.0", firmware settings at 16-21 and
                26-63 (index mode at 31 off), usage count (16) at 24.
                Version 1: slot count (8 bit, slot 0 included) at 22, last used
                (8) at 23; from 1152 one pair of 64-byte records per slot (Disk
                A, Disk B): 8.3 name (12), 0, first cluster (32), size (32),
                description (17, the file name), zeros.
                Version 2: map sector, max slots, slots sector, drives per slot,
                current slot (32 bit each) from 64; the map (one bit per slot,
                0x80 >> k % 8 of byte k / 8) at sector 1; from sector 2 one
                record pair per slot, slot 0 first: type "adf" (3), 0, first
                cluster (32), size (32), name (52).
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
V2_MAX_SLOTS = 1000
V2_MAP_SECTOR = 1
V2_SLOTS_SECTOR = 2
V2_SIZE = V2_SLOTS_SECTOR * 512 + V2_MAX_SLOTS * 128
# Settings of a fresh file: step and interface sounds on, back light and
# standby timers, buzzer; load the last disk, scroll speed; index mode off.
SETTINGS_16 = bytes([1, 1, 20, 60, 0, 0x60])
SETTINGS_26 = bytes([1, 0xD8, 0x40, 0, 0, 0])


def hxc_head(version):
    head = bytearray(64)
    head[0:12] = b'HXCFECFGV%d.0' % version
    head[16:22] = SETTINGS_16
    head[26:32] = SETTINGS_26
    return head


def text(name, width):
    data = name.encode('cp1252', errors='replace')[:width]
    return data + b'\0' * (width - len(data))


def selector_record(image):
    cluster, size, name = image
    return (text(name, 12) + b'\0' + struct.pack('<II', cluster, size) + text(name, 40)).ljust(128, b'\0')


def hxc_record(image):
    if image is None:
        return b'\0' * 64
    cluster, size, name, short = image
    return (text(short, 12) + b'\0' + struct.pack('<II', cluster, size) + text(name, 17)).ljust(64, b'\0')


def hxc_v2_record(image):
    if image is None:
        return b'\0' * 64
    cluster, size, name, _ = image
    return (b'adf\0' + struct.pack('<II', cluster, size) + text(name, 52)).ljust(64, b'\0')


def hxc_file(images, hxc_list, version):
    slots = [slot.split('+') for slot in hxc_list.split(',') if slot]
    pairs = [(images[int(s[0])], images[int(s[1])] if len(s) > 1 else None) for s in slots]
    if version == 1:
        hxc = bytearray(HXC_SIZE)
        hxc[0:64] = hxc_head(1)
        struct.pack_into('<BBH', hxc, HXC_HEADER, len(pairs) + 1, 0, 0)
        for k, (a, b) in enumerate(pairs):
            hxc[HXC_RECORDS + 128 * k:HXC_RECORDS + 128 * (k + 1)] = hxc_record(a) + hxc_record(b)
        return hxc
    hxc = bytearray(V2_SIZE)
    hxc[0:64] = hxc_head(2)
    struct.pack_into('<IIIII', hxc, 64, V2_MAP_SECTOR, V2_MAX_SLOTS, V2_SLOTS_SECTOR, 2, 0)
    for k in range(len(pairs) + 1):
        hxc[V2_MAP_SECTOR * 512 + k // 8] |= 0x80 >> (k % 8)
    for k, (a, b) in enumerate(pairs, start=1):
        at = V2_SLOTS_SECTOR * 512 + 128 * k
        hxc[at:at + 128] = hxc_v2_record(a) + hxc_v2_record(b)
    return hxc


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    outdir, selector_list, hxc_list = sys.argv[1:4]
    version = int(sys.argv[4]) if len(sys.argv) == 5 else 1
    if version not in (1, 2):
        sys.exit('HXC_VERSION is 1 or 2')
    images = []
    for line in sys.stdin.read().splitlines():
        cluster, size, name, short = line.split('\t', 3)
        images.append((int(cluster), int(size), name, short))

    selector = bytearray(ADF_SIZE)
    chosen = [images[int(i)] for i in selector_list.split(',') if i]
    struct.pack_into('<HHH', selector, SELECTOR_HEADER, len(chosen) + 1, 0, 0)
    for k, image in enumerate(chosen):
        selector[SELECTOR_RECORDS + 128 * k:SELECTOR_RECORDS + 128 * (k + 1)] = selector_record(image[:3])

    hxc = hxc_file(images, hxc_list, version)

    with open(os.path.join(outdir, 'SELECTOR.ADF'), 'wb') as f:
        f.write(selector)
    with open(os.path.join(outdir, 'HXCSDFE.CFG'), 'wb') as f:
        f.write(hxc)


if __name__ == '__main__':
    main()
