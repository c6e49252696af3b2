#!/usr/bin/env python3
"""Rezip benchmark: pkunzip + pkzip through the command interpreter against
advzip -z -4 and -z -2, Info-ZIP zip -9 and 7-Zip, on fresh copies of one
corpus, one tool at a time.

  bench.py [--quick | --medium | --wide | --kinds | --zip64 | --full] [--build BUILD] [--out DIR] [--peers a,b,...]
  bench.py --overhead [--runs N] [--build BUILD] [--out DIR]

quick: 4 archives, 3.7 MB, minutes; medium: quick and 3 larger ones, 11 MB,
about half an hour (advzip -z -4 takes most of it); wide: the kinds of archive
people keep (wheels, shared libraries, jar files, documentation that is mostly
.gz, PNG icons with gzipped man pages, one 30 MB text entry, thousands of
small files, one 100 MB entry), built from this machine's files; kinds: one
archive per kind of data where engines differ most (a shared library with
16-bit tables, a large C++ runtime, 10 MB of headers as one entry, a folder of
headers, 10,000 tiny files, jar files of small classes); zip64: one
archive of 100,000 entries, ours alone (advzip refuses it); full: Debian's jar files
and Info-ZIP -1 and -6 archives of /usr/include, /usr/share/i18n,
/usr/share/doc and binaries, hours. overhead: what the archivers spend around
each entry, on three of the kinds archives (a header folder, 10,000 tiny
files, one 10 MB entry): pkunzip beside `unzip -q`, and a second rezip with
the cache on (every stream found in it) beside `unzip -q` then `zip -0 -q -r`
of the same files; medians of N runs (5 unless given), interleaved. The corpus is made from files Debian ships (bench/corpus/, made once per
mode). Prints per archive and in total: size before and after, compressed
data, % saved, wall and CPU time, peak memory, and our ratios to each peer.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

KIND_PACKAGES = ["libx11-6", "libstdc++6", "libasm-java", "libjsoup-java", "libwagon-http-java", "libguice-java"]
JAR_PACKAGES = ["libcommons-lang3-java", "libguava-java", "junit4", "libbcprov-java", "libicu4j-java"]
PEER_PACKAGES = {"advzip": "advancecomp", "7zz": "7zip", "zip": "zip", "unzip": "unzip", "time": "time"}


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def install(packages):
    missing = [p for p in packages
               if subprocess.run(["dpkg-query", "-W", "-f=${Status}", p], capture_output=True,
                                 text=True).stdout.find("install ok installed") < 0]
    if not missing:
        return
    if os.geteuid() != 0:
        sys.exit("bench: missing Debian packages: " + " ".join(missing))
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    sh(["apt-get", "install", "-y", "--no-install-recommends"] + missing, env=env)


def infozip(out, level, folder, names=None):
    """Info-ZIP archive of a folder (or of some names in it), recursively."""
    if os.path.exists(out):
        return
    sh(["zip", "-q", "-r", "-y", f"-{level}", out] + (names or ["."]), cwd=folder)


def files_until(paths, limit, each=None):
    """The first of `paths` (regular files, no links) that fit in `limit` bytes,
    each at most `each` bytes."""
    out, total = [], 0
    for p in paths:
        if os.path.islink(p) or not os.path.isfile(p):
            continue
        n = os.path.getsize(p)
        if (each and n > each) or total + n > limit:
            continue
        out.append(p)
        total += n
    return out


def walk(top, suffix=""):
    found = []
    for d, dirs, names in os.walk(top):
        dirs.sort()
        found += [os.path.join(d, n) for n in sorted(names) if n.endswith(suffix)]
    return found


def zip_files(out, level, top, paths):
    """Info-ZIP archive of `paths`, named relative to `top`."""
    if os.path.exists(out) or not paths:
        return
    names = "\n".join(os.path.relpath(p, top) for p in paths) + "\n"
    subprocess.run(["zip", "-q", "-y", f"-{level}", out, "-@"], cwd=top, input=names.encode(), check=True)


def one_entry(out, level, name, paths, size):
    """An archive of one entry of `size` bytes: the files of `paths`, joined."""
    if os.path.exists(out):
        return
    tmp = os.path.join(os.path.dirname(out), name)
    with open(tmp, "wb") as f:
        left = size
        while left > 0:
            for p in paths:
                data = open(p, "rb").read(left)
                f.write(data)
                left -= len(data)
                if left <= 0:
                    break
    sh(["zip", "-q", "-j", f"-{level}", out, tmp])
    os.remove(tmp)


def make_wide(corpus):
    for wheel in walk("/usr/share/python-wheels", ".whl"):
        if not os.path.exists(os.path.join(corpus, os.path.basename(wheel))):
            shutil.copy(wheel, corpus)
    for jar in ["guice.jar", "commons-cli.jar", "gettext.jar", "error_prone_annotations.jar"]:
        src = os.path.join("/usr/share/java", jar)
        if os.path.exists(src) and not os.path.exists(os.path.join(corpus, jar)):
            shutil.copy(os.path.realpath(src), os.path.join(corpus, jar))
    libs = "/usr/lib/x86_64-linux-gnu"
    zip_files(os.path.join(corpus, "libs-6.zip"), 6, libs,
              files_until(sorted(os.path.join(libs, n) for n in os.listdir(libs) if ".so" in n), 12_000_000, 2_000_000))
    zip_files(os.path.join(corpus, "doc-gz-9.zip"), 9, "/usr/share/doc", files_until(walk("/usr/share/doc"), 8_000_000))
    zip_files(os.path.join(corpus, "icons-man-6.zip"), 6, "/usr/share",
              files_until(walk("/usr/share/icons", ".png"), 5_000_000) + files_until(walk("/usr/share/man/man1", ".gz"), 3_000_000))
    zip_files(os.path.join(corpus, "small-files-6.zip"), 6, "/usr/include",
              files_until(walk("/usr/include"), 20_000_000, 4096)[:4707])
    text = walk("/usr/share/i18n/locales") + walk("/usr/include", ".h")
    one_entry(os.path.join(corpus, "text-30mb-6.zip"), 6, "TEXT.TXT", text, 30_000_000)
    one_entry(os.path.join(corpus, "one-100mb-1.zip"), 1, "ONE.BIN",
              files_until(sorted(os.path.join(libs, n) for n in os.listdir(libs)), 60_000_000) + text, 100_000_000)


def make_small10k(out):
    """10,000 files of 5-120 words from a 10-word vocabulary, in 50 folders:
    entries so small that the work around each one dominates."""
    if os.path.exists(out):
        return
    words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"]
    seed = 12345
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for i in range(10_000):
            seed = (seed * 1103515245 + 12345) % 2**31
            count = 5 + seed % 116
            text = []
            for _ in range(count):
                seed = (seed * 1103515245 + 12345) % 2**31
                text.append(words[(seed >> 16) % 10])
            z.writestr(f"d{i % 50:02}/f{i:05}.txt", " ".join(text) + "\n")


# The kinds archives where the work around each entry shows most.
OVERHEAD_ARCHIVES = ["inc-6.zip", "small10k-6.zip", "text10-6.zip"]


def make_entry_kinds(corpus):
    """A folder of headers, 10,000 tiny files and 10 MB of headers as one entry."""
    headers = walk("/usr/include/linux", ".h") + walk("/usr/include/c++")
    one_entry(os.path.join(corpus, "text10-6.zip"), 6, "TEXT10.TXT", files_until(headers, 1 << 62), 10_000_000)
    infozip(os.path.join(corpus, "inc-6.zip"), 6, "/usr/include/linux")
    make_small10k(os.path.join(corpus, "small10k-6.zip"))


def make_kinds(corpus):
    install(KIND_PACKAGES)
    libs = "/usr/lib/x86_64-linux-gnu"
    zip_files(os.path.join(corpus, "x11-6.zip"), 6, libs, [os.path.join(libs, "libX11.so.6.4.0")])
    zip_files(os.path.join(corpus, "stdcxx-6.zip"), 6, libs, [os.path.realpath(os.path.join(libs, "libstdc++.so.6"))])
    make_entry_kinds(corpus)
    for jar in ["asm.jar", "jsoup.jar", "wagon-http-shaded.jar", "guice.jar"]:
        src = os.path.join("/usr/share/java", jar)
        if os.path.exists(src) and not os.path.exists(os.path.join(corpus, jar)):
            shutil.copy(os.path.realpath(src), os.path.join(corpus, jar))


def make_zip64(corpus):
    out = os.path.join(corpus, "zip64-100k.zip")
    if os.path.exists(out):
        return
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for i in range(100_000):
            z.writestr(f"d{i // 1000:03}/entry{i:06}.txt", f"entry {i} of the archive, line {i * 7 % 1000}\n" * (1 + i % 9))


def make_corpus(mode, corpus):
    corpus = os.path.abspath(corpus)
    os.makedirs(corpus, exist_ok=True)
    if mode == "wide":
        make_wide(corpus)
        return sorted(os.path.join(corpus, n) for n in os.listdir(corpus))
    if mode == "kinds":
        make_kinds(corpus)
        return sorted(os.path.join(corpus, n) for n in os.listdir(corpus))
    if mode == "zip64":
        make_zip64(corpus)
        return sorted(os.path.join(corpus, n) for n in os.listdir(corpus))
    jars = ["commons-io.jar", "commons-lang3.jar"]
    if mode != "quick":
        jars += ["guava.jar"]
    if mode == "full":
        install(JAR_PACKAGES)
        jars += ["junit4.jar", "bcprov.jar", "icu4j.jar"]
    for jar in jars:
        src = os.path.join("/usr/share/java", jar)
        if os.path.exists(src) and not os.path.exists(os.path.join(corpus, jar)):
            shutil.copy(src, corpus)
    # Already-compressed members (.gz): where zopfli must not be spent.
    infozip(os.path.join(corpus, "charmaps-6.zip"), 6, "/usr/share/i18n/charmaps")
    infozip(os.path.join(corpus, "netfilter-1.zip"), 1, "/usr/include/linux/netfilter")
    if mode == "medium":
        infozip(os.path.join(corpus, "locales-6.zip"), 6, "/usr/share/i18n/locales")
        infozip(os.path.join(corpus, "include-linux-1.zip"), 1, "/usr/include/linux")
    if mode == "full":
        for level in (1, 6):
            infozip(os.path.join(corpus, f"include-{level}.zip"), level, "/usr/include")
            infozip(os.path.join(corpus, f"i18n-{level}.zip"), level, "/usr/share/i18n")
            infozip(os.path.join(corpus, f"doc-{level}.zip"), level, "/usr/share/doc")
            binaries = sorted(n for n in os.listdir("/usr/bin")
                              if os.path.isfile(os.path.join("/usr/bin", n)))[:400]
            infozip(os.path.join(corpus, f"bin-{level}.zip"), level, "/usr/bin", binaries)
    return sorted(os.path.join(corpus, n) for n in os.listdir(corpus))


def compressed_data(path):
    with zipfile.ZipFile(path) as z:
        return sum(i.compress_size for i in z.infolist())


def timed(cmds, cwd, split=None):
    """Runs commands one after another: whether all succeeded, their wall and
    CPU time, and the peak memory (MB) of the largest process among them;
    `split` (a dict), when given, receives the user and system time apart."""
    start = time.monotonic()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    ok, peak = True, 0
    report = os.path.join(cwd, ".rusage")
    for c in cmds:
        argv = c if isinstance(c, list) else ["sh", "-c", c]
        r = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", report] + argv, cwd=cwd,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        ok = ok and r.returncode == 0
        try:
            peak = max(peak, int(open(report).read().split()[-1]) // 1024)
        except (OSError, ValueError, IndexError):
            pass
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if split is not None:
        split.update(user=after.ru_utime - before.ru_utime, sys=after.ru_stime - before.ru_stime)
    return ok, time.monotonic() - start, cpu, peak


def rezip_ours(build, work, archive):
    command = os.path.join(build, "libexec", "klampakt", "command")
    shutil.copy(archive, os.path.join(work, "ARCH.ZIP"))
    os.makedirs(os.path.join(work, "morvex"), exist_ok=True)
    return [[command, "/C", "PKUNZIP ARCH.ZIP .\\MORVEX > nul"],
            [command, "/C", "PKZIP -ex -k -m  ARCH.ZIP .\\MORVEX\\*.* >nul"]], "ARCH.ZIP"


def rezip_advzip(level):
    def run(build, work, archive):
        shutil.copy(archive, os.path.join(work, "a.zip"))
        return [["advzip", "-z", f"-{level}", "-q", "a.zip"]], "a.zip"
    return run


def rebuild(tool):
    def run(build, work, archive):
        os.makedirs(os.path.join(work, "x"))
        make = (["zip", "-q", "-r", "-y", "-9", "../new.zip", "."] if tool == "zip"
                else ["7zz", "a", "-tzip", "-mx=9", "-bd", "-bso0", "../new.zip", "."])
        return [["unzip", "-qq", "-o", archive, "-d", "x"], f"cd x && {' '.join(make)}"], "new.zip"
    return run


TOOLS = {
    "ours": rezip_ours,
    "advzip-4": rezip_advzip(4),
    "advzip-2": rezip_advzip(2),
    "zip-9": rebuild("zip"),
    "7zz-9": rebuild("7zz"),
}


def fresh(work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    return work


def same_tree(a, b):
    """Whether two extracted folders hold the same files (pkunzip's record aside)."""
    return subprocess.run(["diff", "-r", "-q", "-x", ".pkunzip", a, b], capture_output=True).returncode == 0


def overhead_round(build, out, archive):
    """One round on `archive`: pkunzip and unzip -q; a first and a second
    rezip with one fresh cache, and the floor beside the second. Each value is
    (wall, cpu, user, sys); `ok` says every result checked out."""
    times, ok = {}, True

    def run(key, cmds, work):
        nonlocal ok
        split = {}
        good, wall, cpu, _ = timed(cmds, work, split)
        ok = ok and good
        times[key] = (wall, cpu, split["user"], split["sys"])

    work = fresh(os.path.join(out, "unzip"))
    run("unzip", [["unzip", "-q", archive, "-d", "x"]], work)
    ours = fresh(os.path.join(out, "pkunzip"))
    cmds, _ = rezip_ours(build, ours, archive)
    run("pkunzip", cmds[:1], ours)
    ok = ok and same_tree(os.path.join(work, "x"), os.path.join(ours, "morvex"))
    run("floor", ["cd x && zip -0 -q -r ../new.zip ."], work)
    times["floor"] = tuple(a + b for a, b in zip(times["unzip"], times["floor"]))

    os.environ["XDG_CACHE_HOME"] = fresh(os.path.join(out, "xdg"))
    first = fresh(os.path.join(out, "first"))
    cmds, result = rezip_ours(build, first, archive)
    run("first", cmds, first)
    once = os.path.join(out, "once.zip")
    shutil.copy(os.path.join(first, result), once)
    second = fresh(os.path.join(out, "second"))
    cmds, result = rezip_ours(build, second, once)
    run("second", cmds, second)
    with open(once, "rb") as a, open(os.path.join(second, result), "rb") as b:
        ok = ok and a.read() == b.read()
    ok = ok and subprocess.run(["unzip", "-tqq", once], capture_output=True).returncode == 0
    return times, ok


def overhead(args):
    """Ours beside the floor on the archives where the work per entry shows."""
    install([PEER_PACKAGES[p] for p in ("zip", "unzip", "time")])
    os.environ.pop("KLAMPAKT_CACHE", None)
    corpus = os.path.join(ROOT, "bench", "corpus", "kinds")
    os.makedirs(corpus, exist_ok=True)
    make_entry_kinds(corpus)
    print(f"overhead: median of {args.runs} interleaved runs; CPU = user + sys, seconds; {os.cpu_count()} cores")
    print(f"{'archive':16} {'work':22} {'ours cpu':>9} {'(user':>7} {'sys)':>6} {'floor cpu':>9} "
          f"{'ratio':>6} {'target':>7} {'ours wall':>9} {'floor wall':>10}")
    all_ok = True
    for name in OVERHEAD_ARCHIVES:
        archive = os.path.join(corpus, name)
        rounds = []
        for r in range(args.runs):
            times, ok = overhead_round(args.build, os.path.join(args.out, "overhead"), archive)
            all_ok = all_ok and ok
            rounds.append(times)
        med = {k: [statistics.median(t[k][i] for t in rounds) for i in range(4)] for k in rounds[0]}
        for work, ours, floor, target in (("pkunzip / unzip -q", "pkunzip", "unzip", 1.5),
                                          ("2nd rezip / floor", "second", "floor", 2.0),
                                          ("2nd rezip / 1st", "second", "first", None)):
            o, f = med[ours], med[floor]
            ratio = o[1] / f[1] if f[1] else float("inf")
            goal = f"<= {target}" if target else ""
            print(f"{name:16} {work:22} {o[1]:9.3f} {o[2]:7.3f} {o[3]:6.3f} {f[1]:9.3f} {ratio:6.2f} {goal:>7} "
                  f"{o[0]:9.3f} {f[0]:10.3f}", flush=True)
    print(f"results {'sound' if all_ok else 'FAULTY'} (pkunzip's files equal unzip's; the second rezip "
          "leaves the first's archive byte for byte, and it tests sound)")
    return 0 if all_ok else 1


def human(n):
    return f"{n / 1e6:,.3f} MB"


def main():
    ap = argparse.ArgumentParser()
    mode = ap.add_mutually_exclusive_group()
    mode.add_argument("--quick", action="store_const", const="quick", dest="mode")
    mode.add_argument("--medium", action="store_const", const="medium", dest="mode")
    mode.add_argument("--wide", action="store_const", const="wide", dest="mode")
    mode.add_argument("--kinds", action="store_const", const="kinds", dest="mode")
    mode.add_argument("--zip64", action="store_const", const="zip64", dest="mode")
    mode.add_argument("--full", action="store_const", const="full", dest="mode")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--out", default=os.path.join(ROOT, "bench", "out"))
    mode.add_argument("--overhead", action="store_const", const="overhead", dest="mode")
    ap.add_argument("--peers", default="advzip-4,advzip-2,zip-9,7zz-9")
    ap.add_argument("--runs", type=int, default=5, help="rounds of --overhead")
    args = ap.parse_args()
    args.mode = args.mode or "quick"
    if args.mode == "overhead":
        return overhead(args)
    # The engine is measured, not the rerun cache: every run compresses anew.
    os.environ["KLAMPAKT_CACHE"] = "off"
    install(list(PEER_PACKAGES.values()))
    corpus = make_corpus(args.mode, os.path.join(ROOT, "bench", "corpus", args.mode))
    tools = ["ours"] + [p for p in args.peers.split(",") if p and args.mode != "zip64"]
    cores = os.cpu_count()
    totals = {t: dict(before=0, after=0, data=0, wall=0.0, cpu=0.0, mem=0, failed=0) for t in tools}
    before_data = sum(compressed_data(a) for a in corpus)
    print(f"corpus: {args.mode}, {len(corpus)} archives; {cores} cores")
    hdr = f"{'archive':24} {'tool':9} {'before':>12} {'after':>12} {'data':>12} {'saved':>7} {'wall s':>8} {'cpu s':>8} {'MB':>6}"
    print(hdr)
    for archive in corpus:
        before = os.path.getsize(archive)
        datas, cpus = {}, {}
        for t in tools:
            work = os.path.join(args.out, t)
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            cmds, result = TOOLS[t](args.build, work, archive)
            ok, wall, cpu, mem = timed(cmds, work)
            path = os.path.join(work, result)
            ok = ok and os.path.exists(path) and subprocess.run(["unzip", "-tqq", path], capture_output=True).returncode == 0
            after = os.path.getsize(path) if ok else before
            data = compressed_data(path) if ok else compressed_data(archive)
            tt = totals[t]
            tt["before"] += before
            tt["after"] += after
            tt["data"] += data
            tt["wall"] += wall
            tt["cpu"] += cpu
            tt["mem"] = max(tt["mem"], mem)
            tt["failed"] += 0 if ok else 1
            datas[t] = data
            cpus[t] = cpu
            saved = 100.0 * (before - after) / before if before else 0
            flag = "" if ok else "  FAILED (counted as unchanged)"
            print(f"{os.path.basename(archive)[:24]:24} {t:9} {before:12,} {after:12,} {data:12,} {saved:6.2f}% "
                  f"{wall:8.1f} {cpu:8.1f} {mem:6}{flag}", flush=True)
        if len(tools) > 1:
            print("  ours against: " + ", ".join(f"{t} data {datas['ours'] / datas[t]:.5f} cpu {cpus['ours'] / max(cpus[t], 1e-9):.3f}"
                                                for t in tools[1:]), flush=True)
    print("\ntotal")
    print(hdr)
    for t in tools:
        tt = totals[t]
        saved = 100.0 * (tt["before"] - tt["after"]) / tt["before"]
        print(f"{'all':24} {t:9} {tt['before']:12,} {tt['after']:12,} {tt['data']:12,} {saved:6.2f}% "
              f"{tt['wall']:8.1f} {tt['cpu']:8.1f} {tt['mem']:6}" + (f"  {tt['failed']} failed" if tt["failed"] else ""))
    print(f"{'(before)':24} {'':9} {'':12} {'':12} {before_data:12,}")
    ours = totals["ours"]
    if len(tools) > 1:
        print("\nours against each peer (compressed data, wall time, CPU time):")
    for t in tools[1:]:
        p = totals[t]
        print(f"  {t:9} data {ours['data'] / p['data']:.5f}  wall {ours['wall'] / p['wall']:.3f}  cpu {ours['cpu'] / p['cpu']:.3f}")
    if "advzip-4" in totals:
        a = totals["advzip-4"]
        print(f"\ntargets against advzip -z -4: data ratio {ours['data'] / a['data']:.5f} (<= 0.9989); "
              f"CPU ratio {ours['cpu'] / a['cpu']:.3f} (<= 0.2)")
    used = min(cores, 8)
    print(f"parallel use: our wall {ours['wall']:.1f} s against CPU / (0.8 x {used} cores) = "
          f"{ours['cpu'] / (0.8 * used):.1f} s")


if __name__ == "__main__":
    sys.exit(main())
