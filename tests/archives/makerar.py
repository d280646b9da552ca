#!/usr/bin/env python3
"""Writes small stored (uncompressed) RAR 4 and RAR 5 archives by hand.

There is no RAR creator in Debian main, so the tests make their fixtures with
this script. Usage:

  makerar.py 4|5 OUT.rar NAME=TEXT ... [NAME/ for a directory] [!NAME=TEXT encrypted]
                                       [@NAME=TARGET for a symbolic link]
                                       [NAME<FILE: the content of FILE]

Only the "store" method is written; headers carry their CRCs as the format
requires, so readers accept them. An encrypted entry gets the format's
encryption flag with its data left as is: a reader must refuse it.
"""
import struct
import sys
import time
import zlib

DOS_TIME = None


def dos_time(t):
    lt = time.localtime(t)
    return ((lt.tm_year - 1980) << 25 | lt.tm_mon << 21 | lt.tm_mday << 16
            | lt.tm_hour << 11 | lt.tm_min << 5 | lt.tm_sec // 2)


def parse(args):
    items = []
    for a in args:
        enc = a.startswith('!')
        link = a.startswith('@')
        if enc or link:
            a = a[1:]
        if a.endswith('/') and '=' not in a:
            items.append(dict(name=a.rstrip('/'), data=b'', dir=True, enc=False, link=False))
            continue
        if '<' in a and ('=' not in a or a.index('<') < a.index('=')):
            name, _, src = a.partition('<')
            with open(src, 'rb') as f:
                data = f.read()
        else:
            name, _, text = a.partition('=')
            data = text.encode()
        items.append(dict(name=name, data=data, dir=False, enc=enc, link=link))
    return items


def rar4(items):
    out = bytearray(b'Rar!\x1a\x07\x00')

    def block(htype, flags, body):
        head = struct.pack('<BHH', htype, flags, 7 + len(body)) + body
        return struct.pack('<H', zlib.crc32(head) & 0xffff) + head

    out += block(0x73, 0, struct.pack('<HI', 0, 0))
    now = dos_time(1700000000)
    for it in items:
        name = it['name'].encode()
        data = it['data']
        flags = 0x8000
        if it['enc']:
            flags |= 0x04
        if it['dir']:
            flags |= 0xE0
            attr = 0o040755
        elif it['link']:
            attr = 0o120777
        else:
            attr = 0o100644
        body = struct.pack('<IIBIIBBHI', len(data), len(data), 3, zlib.crc32(data), now, 29, 0x30,
                           len(name), attr) + name
        out += block(0x74, flags, body) + data
    out += block(0x7b, 0x4000, b'')
    return bytes(out)


def vint(n):
    b = bytearray()
    while True:
        c = n & 0x7f
        n >>= 7
        if n:
            b.append(c | 0x80)
        else:
            b.append(c)
            return bytes(b)


def rar5(items):
    out = bytearray(b'Rar!\x1a\x07\x01\x00')

    def header(fields, extra=b''):
        size = len(fields)
        head = vint(size) + fields
        return struct.pack('<I', zlib.crc32(head)) + head

    out += header(vint(1) + vint(0) + vint(0))
    for it in items:
        name = it['name'].encode()
        data = it['data']
        extra = b''
        if it['enc']:
            rec = vint(1) + vint(0) + vint(0) + bytes([15]) + b'S' * 16 + b'I' * 16
            extra += vint(len(rec)) + rec
        if it['link']:
            rec = vint(5) + vint(1) + vint(0) + vint(len(data)) + data   # redirection: Unix link
            extra += vint(len(rec)) + rec
            data = b''
        file_flags = 0x0002 | 0x0004 | (0x0001 if it['dir'] else 0)
        attr = 0o040755 if it['dir'] else (0o120777 if it['link'] else 0o100644)
        body = (vint(file_flags) + vint(len(data)) + vint(attr) + struct.pack('<I', 1700000000)
                + struct.pack('<I', zlib.crc32(data)) + vint(0) + vint(1) + vint(len(name)) + name)
        hflags = 0x0002 | (0x0001 if extra else 0)
        fields = vint(2) + vint(hflags)
        if extra:
            fields += vint(len(extra))
        fields += vint(len(data)) + body + extra
        out += header(fields) + data
    out += header(vint(5) + vint(0) + vint(0))
    return bytes(out)


def main():
    version, path, *rest = sys.argv[1:]
    data = rar4(parse(rest)) if version == '4' else rar5(parse(rest))
    with open(path, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
