#!/usr/bin/env python3
"""Makes the archives the tests need that Info-ZIP zip will not make:
other methods, odd names, hostile entries, prefixes. Usage: fixtures.py KIND OUT"""
import lzma
import random
import struct
import subprocess
import sys
import zipfile
import zlib


def text(n, seed):
    return "".join(f"line {i * seed} of the fixture\n" for i in range(n)).encode()


def entry(name, data, method=0, flags=0, made=(3 << 8) | 30, attr=0o100644 << 16,
          crc=None, comp=None, extra=b"", comment=b""):
    """One entry as (local record, central record minus offset)."""
    if comp is None:
        comp = data
    if crc is None:
        crc = zlib.crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0x6000, 0x5A21,
                        crc, len(comp), len(data), len(name), len(extra)) + name + extra + comp
    central = (made, flags, method, crc, len(comp), len(data), name, extra, comment, attr)
    return local, central


def archive(entries, comment=b"", prefix=b"", relative=False):
    out = bytearray(prefix)
    records = []
    for local, c in entries:
        offset = len(out) - (len(prefix) if relative else 0)
        out += local
        made, flags, method, crc, csize, usize, name, extra, ecomment, attr = c
        records.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, made, 20, flags, method,
                                   0x6000, 0x5A21, crc, csize, usize, len(name), len(extra),
                                   len(ecomment), 0, 0, attr, offset) + name + extra + ecomment)
    cd = b"".join(records)
    cd_offset = len(out) - (len(prefix) if relative else 0)
    out += cd
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(records), len(records), len(cd),
                       cd_offset, len(comment)) + comment
    return bytes(out)


def deflate(data, level=6):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def python_mixed(out):
    with zipfile.ZipFile(out, "w") as z:
        z.comment = b"archive comment kept byte for byte"
        z.writestr(zipfile.ZipInfo("docs/"), b"")
        for name, method in [("stored.txt", zipfile.ZIP_STORED), ("docs/deflated.txt", zipfile.ZIP_DEFLATED),
                             ("bzip2.txt", zipfile.ZIP_BZIP2), ("lzma.txt", zipfile.ZIP_LZMA),
                             ("caf\u00e9/na\u00efve.txt", zipfile.ZIP_DEFLATED)]:
            info = zipfile.ZipInfo(name, date_time=(2001, 2, 3, 4, 5, 6))
            info.compress_type = method
            info.comment = b"comment of " + name.encode()
            z.writestr(info, text(3000, len(name)))
        z.writestr("empty.txt", b"")


def hostile(out):
    good = text(50, 7)
    es = [
        entry(b"ok.txt", good),
        entry(b"../evil.txt", b"escaped"),
        entry(b"/abs.txt", b"escaped"),
        entry(b"\\back.txt", b"escaped"),
        entry(b"C:drive.txt", b"escaped"),
        entry(b"a\\..\\..\\b.txt", b"escaped"),
        entry(b"sub/../../up.txt", b"escaped"),
        entry(b"nul\x00.txt", b"escaped"),
        entry(b"", b"escaped"),
        entry(b"./dot.txt", b"escaped"),
        entry(b"a//b.txt", b"escaped"),
        entry(b"link", b"/etc/passwd", attr=0o120777 << 16),
        entry(b"link/through.txt", b"escaped"),
        entry(b".pkunzip/extracted", b"archive 1 1 0 /x\nfile 7 0 ../evil.txt\n"),
        entry(b"device", b"", attr=0o020644 << 16),
        entry(b"secret.txt", b"x" * 24, flags=1),
        entry(b"badcrc.txt", good, crc=zlib.crc32(good) ^ 1),
        entry(b"method99.txt", good, method=99),
        entry(b"deflated.txt", good, method=8, comp=deflate(good)),
    ]
    open(out, "wb").write(archive(es, comment=b"hostile"))


def xz_zstd(out):
    data = text(4000, 3)
    xz = lzma.compress(data, format=lzma.FORMAT_XZ)
    zst = subprocess.run(["zstd", "-q", "-c", "-19"], input=data, capture_output=True, check=True).stdout
    es = [entry(b"xz.txt", data, method=95, comp=xz), entry(b"zstd.txt", data, method=93, comp=zst)]
    open(out, "wb").write(archive(es))


def prefixed(out, relative):
    data = text(2000, 5)
    es = [entry(b"one.txt", data, method=8, comp=deflate(data)), entry(b"two.txt", data[:999])]
    stub = b"MZ self-extractor stub \x00\x01\x02" * 10
    open(out, "wb").write(archive(es, comment=b"sfx", prefix=stub, relative=relative))


def descriptors(out):
    """Entries with data descriptors, signed and unsigned, as streaming writers make them."""
    recs = []
    noise = random.Random(5).randbytes(5000)
    for name, signed, data in [(b"signed.txt", True, text(3000, 11)), (b"unsigned.txt", False, text(3000, 11)),
                               (b"noise.bin", True, noise)]:
        comp = deflate(data)
        crc = zlib.crc32(data)
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 8, 8, 0x6000, 0x5A21, 0, 0, 0,
                            len(name), 0) + name + comp
        local += (struct.pack("<I", 0x08074B50) if signed else b"") + struct.pack("<III", crc, len(comp), len(data))
        recs.append((local, ((3 << 8) | 30, 8, 8, crc, len(comp), len(data), name, b"", b"", 0o100644 << 16)))
    open(out, "wb").write(archive(recs))


def zip64(out):
    """Zip64 throughout: sizes and offsets in Zip64 fields, Zip64 end records."""
    data = text(3000, 13)
    comp = deflate(data)
    name = b"big.txt"
    crc = zlib.crc32(data)
    lextra = struct.pack("<HHQQ", 1, 16, len(data), len(comp))
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 8, 0x6000, 0x5A21, crc, 0xFFFFFFFF,
                        0xFFFFFFFF, len(name), len(lextra)) + name + lextra + comp
    cextra = struct.pack("<HHQQQ", 1, 24, len(data), len(comp), 0)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 45, 45, 0, 8, 0x6000, 0x5A21,
                          crc, 0xFFFFFFFF, 0xFFFFFFFF, len(name), len(cextra), 0, 0, 0,
                          0o100644 << 16, 0xFFFFFFFF) + name + cextra
    cd_off = len(local)
    z64 = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, len(central), cd_off)
    locator = struct.pack("<IIQI", 0x07064B50, 0, cd_off + len(central), 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    open(out, "wb").write(local + central + z64 + locator + end)


def two_good():
    return [entry(b"first.txt", text(800, 3), method=8, comp=deflate(text(800, 3))),
            entry(b"second.txt", text(900, 4), method=8, comp=deflate(text(900, 4)))]


def bad_local(out):
    """The second entry's local header is not one."""
    data = bytearray(archive(two_good()))
    at = data.find(b"PK\x03\x04", 4)
    data[at:at + 4] = b"XX\x03\x04"
    open(out, "wb").write(bytes(data))


def overlap(out, data=None, names=(b"one.txt", b"two.txt")):
    """Two central records share one local entry."""
    data = text(700, 9) if data is None else data
    local, c = entry(names[0], data, method=8, comp=deflate(data))
    records = []
    for name in names:
        made, flags, method, crc, csize, usize, _, extra, ecomment, attr = c
        records.append(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, made, 20, flags, method, 0x6000,
                                   0x5A21, crc, csize, usize, len(name), 0, 0, 0, 0, attr, 0) + name)
    cd = b"".join(records)
    n = len(names)
    open(out, "wb").write(local + cd + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(cd), len(local), 0))


def bomb(out):
    """300 names for one 10 MiB stream of zeros: 3 GB out of 10 KB."""
    overlap(out, b"\0" * (10 << 20), [b"bomb%03d.bin" % i for i in range(300)])


def crc_keeping_edit(out):
    """Edits the file OUT in place: byte 10 becomes X and the four after it
    are set so that its length and CRC-32 stay as they were."""
    data = bytearray(open(out, "rb").read())
    zero = zlib.crc32(bytes(len(data)))

    def effect(at, value):  # what XORing `value` in at `at` does to the CRC
        e = bytearray(len(data))
        e[at:at + len(value)] = value
        return zlib.crc32(bytes(e)) ^ zero

    target = effect(10, bytes([data[10] ^ ord("X")]))
    data[10] = ord("X")
    # Solve over GF(2): which of the 32 bits of bytes 11..14 cancel target.
    rows = []
    for bit in range(32):
        patch = (1 << bit).to_bytes(4, "little")
        rows.append([effect(11, patch), 1 << bit])
    want, chosen = target, 0
    basis = []
    for v, m in rows:
        for bv, bm in basis:
            if v ^ bv < v:
                v, m = v ^ bv, m ^ bm
        if v:
            basis.append((v, m))
            basis.sort(reverse=True)
    for bv, bm in basis:
        if want ^ bv < want:
            want, chosen = want ^ bv, chosen ^ bm
    assert want == 0
    for i, b in enumerate(chosen.to_bytes(4, "little")):
        data[11 + i] ^= b
    open(out, "wb").write(bytes(data))


def past_cd(out):
    """The last entry's data would run on into the central directory."""
    es = two_good()
    local, c = es[1]
    es[1] = (local, c[:4] + (c[4] + 40,) + c[5:])
    open(out, "wb").write(archive(es))


def inserted(out):
    """Bytes inserted between the entries, the offsets left as they were."""
    data = archive(two_good())
    at = data.find(b"PK\x03\x04", 4)
    open(out, "wb").write(data[:at] + b"inserted bytes" * 7 + data[at:])


def long_path(out):
    """Names the host cannot hold: a part over 255 bytes, a path over 4096."""
    es = two_good() + [entry(b"p" * 300 + b".txt", b"long part"),
                       entry(b"/".join([b"d" * 200] * 25) + b"/deep.txt", b"deep")]
    open(out, "wb").write(archive(es))


def descriptor_faults(out):
    """Flag bit 3 with no data descriptor, and with one that disagrees."""
    recs = []
    for name, tail in [(b"none.txt", b""), (b"wrong.txt", b"wrong")]:
        data = text(600, len(name))
        comp = deflate(data)
        crc = zlib.crc32(data)
        desc = struct.pack("<IIII", 0x08074B50, crc ^ 1, len(comp), len(data)) if tail else b""
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 8, 8, 0x6000, 0x5A21, 0, 0, 0,
                            len(name), 0) + name + comp + desc
        recs.append((local, ((3 << 8) | 30, 8, 8, crc, len(comp), len(data), name, b"", b"", 0o100644 << 16)))
    open(out, "wb").write(archive(recs))


def damaged_streams(out):
    """Deflated entries damaged five ways, each small (decoded in one call)
    and large (decoded step by step), between good ones of both sizes."""
    es = []
    for size, n in [("small", 300), ("large", 40000)]:
        data = text(n, n)
        comp = deflate(data)
        crc = zlib.crc32(data)
        bad_block = bytes([comp[0] | 6]) + comp[1:]  # block type 3: reserved
        for why, kw in [("crc", dict(crc=crc ^ 1)), ("longer", dict(data=data[:-1], crc=crc)),
                        ("shorter", dict(data=data + b"x", crc=crc)),
                        ("cut", dict(comp=comp[:len(comp) // 2])), ("invalid", dict(comp=bad_block))]:
            args = {"data": data, "comp": comp, **kw}
            es.append(entry(f"{size}_{why}.txt".encode(), args.pop("data"), method=8, **args))
        es.append(entry(f"{size}_good.txt".encode(), data, method=8, comp=comp))
    open(out, "wb").write(archive(es))


def huge(out):
    """An entry that claims 4 GB between two small ones."""
    big = b"\0" * 100000
    es = [entry(b"a.txt", text(50, 1))]
    local, c = entry(b"huge.bin", big, method=8, comp=deflate(big))
    local = local[:22] + struct.pack("<I", 0xFFFF0000) + local[26:]
    es.append((local, c[:5] + (0xFFFF0000,) + c[6:]))
    es.append(entry(b"z.txt", text(60, 2)))
    open(out, "wb").write(archive(es))


def mode_folder(out):
    """Folder entries known by their mode alone (no trailing "/"), Unix or MS-DOS."""
    es = [entry(b"folder", b"", attr=0o040755 << 16), entry(b"folder/in.txt", text(40, 5)),
          entry(b"empty", b"", attr=0o040755 << 16), entry(b"dosdir", b"", made=20, attr=0x10)]
    open(out, "wb").write(archive(es))


def many(out):
    """1,500 entries of every small size in turn, more than pkzip queues or checks at once."""
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for i in range(1500):
            z.writestr(f"d{i % 40:02}/{'n' * (i % 17)}{i}.txt", text(i * 7 % 40, i))


def same_names(out):
    """Small entries of which two share a name (the later one wins), then a large one."""
    es = [entry(b"a.txt", b"first\n"), entry(b"d/b.txt", text(20, 2), method=8, comp=deflate(text(20, 2))),
          entry(b"a.txt", b"second\n"), entry(b"d/c.txt", b"c\n"),
          entry(b"big.txt", text(60000, 3), method=8, comp=deflate(text(60000, 3)))]
    open(out, "wb").write(archive(es))


def local_names(out):
    """Local headers that name their entry otherwise than its central record does."""
    entries = []
    for central_name, local_name in [(b"same.txt", b"same.txt"), (b"upper.txt", b"UPPER.txt"),
                                     (b"longer.txt", b"longer-locally.txt")]:
        data = text(400, len(local_name))
        local, c = entry(local_name, data, method=8, comp=deflate(data, 1))
        entries.append((local, c[:6] + (central_name,) + c[7:]))
    open(out, "wb").write(archive(entries))


KINDS = {
    "many": many,
    "bad_local": bad_local,
    "overlap": overlap,
    "bomb": bomb,
    "crc_keeping_edit": crc_keeping_edit,
    "past_cd": past_cd,
    "inserted": inserted,
    "long_path": long_path,
    "descriptor_faults": descriptor_faults,
    "huge": huge,
    "damaged_streams": damaged_streams,
    "mode_folder": mode_folder,
    "zip64": zip64,
    "python_mixed": python_mixed,
    "hostile": hostile,
    "xz_zstd": xz_zstd,
    "prefixed": lambda o: prefixed(o, False),
    "prefixed_relative": lambda o: prefixed(o, True),
    "descriptors": descriptors,
    "local_names": local_names,
    "same_names": same_names,
}

if __name__ == "__main__":
    KINDS[sys.argv[1]](sys.argv[2])
