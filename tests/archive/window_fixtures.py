#!/usr/bin/env python3
"""Makes an archive whose entries claim decoder windows: one entry per method
whose header asks for more than the cap allows, and entries within it; and
checks that a rezip kept the refused ones byte for byte.
Usage: window_fixtures.py OUT | window_fixtures.py kept BEFORE AFTER"""
import lzma
import struct
import subprocess
import sys
import zlib

from compare import central_fields, local_record, records
from fixtures import archive, entry

REFUSED = [b"xz_huge.txt", b"zstd_huge.txt", b"lzma_huge.txt"]

DATA = b"".join(b"line %d of a small entry\n" % i for i in range(40))


def zip_lzma(data, dict_size):
    """ZIP's LZMA: version, properties length, properties, raw LZMA1; the
    window in the properties is stated, not the one the encoder used."""
    raw = lzma.compress(data, format=lzma.FORMAT_RAW,
                        filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 4096}])
    props = bytes([93]) + struct.pack("<I", dict_size)  # lc=3 lp=0 pb=2
    return struct.pack("<BBH", 9, 20, len(props)) + props + raw


def xz(data, dict_byte=None):
    """An XZ stream; with dict_byte, its one block header claims that window."""
    out = bytearray(lzma.compress(data, format=lzma.FORMAT_XZ,
                                  filters=[{"id": lzma.FILTER_LZMA2, "dict_size": 4096}]))
    if dict_byte is not None:
        size = (out[12] + 1) * 4  # the block header follows the 12-byte stream header
        assert out[13] == 0 and out[14] == 0x21 and out[15] == 1, "one LZMA2 filter, no sizes"
        out[16] = dict_byte
        out[12 + size - 4:12 + size] = struct.pack("<I", zlib.crc32(out[12:12 + size - 4]))
    return bytes(out)


def zstd(data, window_log=None):
    """A Zstandard frame; with window_log, its header claims that window."""
    out = bytearray(subprocess.run(["zstd", "-q", "-c", "--no-content-size"], input=data,
                                   capture_output=True, check=True).stdout)
    if window_log is not None:
        assert out[4] & 0xE0 == 0, "no content size, not single-segment: a window byte follows"
        out[5] = (window_log - 10) << 3
    return bytes(out)


def main(out):
    huge = 257 << 20  # a claimed size above the cap
    es = [
        # Refused: the window asked for is more than the entry can need.
        entry(b"xz_huge.txt", DATA, method=95, comp=xz(DATA, dict_byte=40)),
        entry(b"zstd_huge.txt", DATA, method=93, comp=zstd(DATA, window_log=31)),
        # Decoded: the window is cut to the entry's size.
        entry(b"lzma_4g.txt", DATA, method=14, flags=2, comp=zip_lzma(DATA, 0xFFFFFFFF)),
        # Decoded: within the cap.
        entry(b"xz_ok.txt", DATA, method=95, comp=xz(DATA)),
        entry(b"zstd_ok.txt", DATA, method=93, comp=zstd(DATA, window_log=20)),
        entry(b"lzma_ok.txt", DATA, method=14, flags=2, comp=zip_lzma(DATA, 1 << 16)),
    ]
    # Refused: an LZMA window over the cap for an entry that claims to need it.
    local, central = entry(b"lzma_huge.txt", DATA, method=14, flags=2,
                           comp=zip_lzma(DATA, 0xFFFFFFFF))
    local = local[:22] + struct.pack("<I", huge) + local[26:]
    central = central[:5] + (huge,) + central[6:]
    es.append((local, central))
    open(out, "wb").write(archive(es))


def local_records(path):
    """Each entry's local header and data, by name."""
    data = open(path, "rb").read()
    central, _, delta = records(data)
    out = {}
    for raw in central:
        f = central_fields(raw)
        header, stream, _ = local_record(data, f["offset"] + delta, f["csize"], f["flags"])
        out[raw[46:46 + f["n"]]] = header + stream
    return out


def kept(before_path, after_path):
    before, after = local_records(before_path), local_records(after_path)
    changed = [name for name in REFUSED if before[name] != after.get(name)]
    for name in changed:
        print(f"{name.decode()}: not kept byte for byte")
    sys.exit(1 if changed else 0)


if __name__ == "__main__":
    if sys.argv[1] == "kept":
        kept(sys.argv[2], sys.argv[3])
    else:
        main(sys.argv[1])
