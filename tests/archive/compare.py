#!/usr/bin/env python3
"""Checks a rezipped archive against the one it came from.

compare.py BEFORE AFTER [--may-grow] [--added N]
Every central record must equal its original except for version needed,
method, compressed size, offset and Zip64 values; an entry whose stream was
kept must keep its local record byte for byte; one with a new stream must
keep its local header (same fields aside) and decode to the same content.
Prefix bytes and the archive comment must be identical. Prints what differs
and exits 1."""
import struct
import sys
import zipfile


def records(data):
    end = data.rfind(b"PK\x05\x06")
    count, cd_size, cd_off, clen = struct.unpack_from("<HIIH", data, end + 10)
    comment = data[end + 22:end + 22 + clen]
    loc = data.rfind(b"PK\x06\x07", 0, end)
    if loc >= 0 and loc == end - 20:
        z64 = struct.unpack_from("<Q", data, loc + 8)[0]
        zrec = data.rfind(b"PK\x06\x06", 0, loc)
        count, cd_size, cd_off = struct.unpack_from("<QQQ", data, zrec + 32)
        cd_start = zrec - cd_size
    else:
        cd_start = end - cd_size
    delta = cd_start - cd_off
    out, pos = [], cd_start
    while pos < cd_start + cd_size:
        n, m, k = struct.unpack_from("<HHH", data, pos + 28)
        raw = data[pos:pos + 46 + n + m + k]
        out.append(raw)
        pos += len(raw)
    return out, comment, delta


def zip64_values(raw, extra_at, extra_len):
    pos = extra_at
    while pos + 4 <= extra_at + extra_len:
        tag, ln = struct.unpack_from("<HH", raw, pos)
        if tag == 1:
            return pos + 4, ln
        pos += 4 + ln
    return None


def masked(raw, fields, extra_at, extra_len):
    b = bytearray(raw)
    for a, z in fields:
        b[a:z] = bytes(z - a)
    z = zip64_values(raw, extra_at, extra_len)
    if z:
        b[z[0]:z[0] + z[1]] = bytes(z[1])
    return bytes(b)


def central_fields(raw):
    flags, method = struct.unpack_from("<HH", raw, 8)
    csize, usize = struct.unpack_from("<II", raw, 20)
    n, m = struct.unpack_from("<HH", raw, 28)
    off = struct.unpack_from("<I", raw, 42)[0]
    z = zip64_values(raw, 46 + n, m)
    vals = []
    if z:
        vals = [struct.unpack_from("<Q", raw, z[0] + 8 * i)[0] for i in range(z[1] // 8)]
    it = iter(vals)
    if usize == 0xFFFFFFFF:
        usize = next(it)
    if csize == 0xFFFFFFFF:
        csize = next(it)
    if off == 0xFFFFFFFF:
        off = next(it)
    return dict(flags=flags, method=method, csize=csize, usize=usize, offset=off, n=n, m=m)


def local_record(data, offset, csize, flags):
    n, m = struct.unpack_from("<HH", data, offset + 26)
    header = data[offset:offset + 30 + n + m]
    end = offset + 30 + n + m + csize
    return header, data[offset + 30 + n + m:end], end


def main():
    before_path, after_path = sys.argv[1], sys.argv[2]
    may_grow = "--may-grow" in sys.argv
    added = int(sys.argv[sys.argv.index("--added") + 1]) if "--added" in sys.argv else 0
    before, after = open(before_path, "rb").read(), open(after_path, "rb").read()
    bc, bcomment, bdelta = records(before)
    ac, acomment, adelta = records(after)
    problems = []
    if len(after) > len(before) and not may_grow:
        problems.append(f"archive grew from {len(before)} to {len(after)}")
    if bcomment != acomment:
        problems.append("archive comment differs")
    if len(ac) != len(bc) + added:
        problems.append(f"{len(bc)} entries became {len(ac)}")
    first = min([central_fields(r)["offset"] + bdelta for r in bc] + [len(before)])
    if before[:first] != after[:first]:
        problems.append("prefix bytes differ")
    bz, az = zipfile.ZipFile(before_path), zipfile.ZipFile(after_path)
    binfo, ainfo = bz.infolist(), az.infolist()
    for i, (b, a) in enumerate(zip(bc, ac)):
        fb, fa = central_fields(b), central_fields(a)
        name = b[46:46 + fb["n"]]
        cfields = [(6, 8), (10, 12), (20, 24), (42, 46)]
        if masked(b, cfields, 46 + fb["n"], fb["m"]) != masked(a, cfields, 46 + fa["n"], fa["m"]):
            problems.append(f"{name}: central record changed")
            continue
        hb, db, eb = local_record(before, fb["offset"] + bdelta, fb["csize"], fb["flags"])
        ha, da, ea = local_record(after, fa["offset"] + adelta, fa["csize"], fa["flags"])
        desc_len = 0
        if fb["flags"] & 8:
            desc_len = 16 if before[eb:eb + 4] == b"PK\x07\x08" else 12
        if fb["method"] == fa["method"] and fb["csize"] == fa["csize"]:
            if hb + db + before[eb:eb + desc_len] != ha + da + after[ea:ea + desc_len]:
                problems.append(f"{name}: kept stream but local record changed")
            continue
        nb, na = struct.unpack_from("<H", hb, 26)[0], struct.unpack_from("<H", ha, 26)[0]
        lfields = [(4, 6), (8, 10), (18, 22)]
        if masked(hb, lfields, 30 + nb, len(hb) - 30 - nb) != masked(ha, lfields, 30 + na, len(ha) - 30 - na):
            problems.append(f"{name}: local header changed")
        if fa["csize"] > fb["csize"]:
            problems.append(f"{name}: stream grew")
        if fb["flags"] & 8 and fb["method"] != 0 and fa["method"] == 0:
            problems.append(f"{name}: stored with a data descriptor")
        if fa["method"] not in (0, 8):
            problems.append(f"{name}: new stream with method {fa['method']}")
        if bz.read(binfo[i]) != az.read(ainfo[i]):
            problems.append(f"{name}: content differs")
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
