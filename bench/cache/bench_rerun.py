#!/usr/bin/env python3
"""Rerun-cache benchmark: on each archive of the bench corpus, pkunzip + pkzip
(through the command interpreter, as the program runs them) three ways:

  off     the cache off (KLAMPAKT_CACHE=off)
  first   the cache on, empty
  second  the cache on, again on what "first" wrote

  bench_rerun.py [--quick | --medium | --wide | --full] [--build BUILD] [--out DIR] [--runs N]
                 [--only NAME,...] [--against BUILD]

Each is run N times (3 unless given), interleaved, each "first" with a cache
of its own; medians are compared. Targets: second / first CPU <= 0.05, with
the archive byte-identical; first / off CPU <= 1.05. Every result is checked
with unzip -t, and "first" must equal "off" byte for byte.

--only keeps the archives of those names; --against runs another build's
binaries (main's, say) the same way in the same runs, interleaved, and
prints its line below ours.

On a shared machine the CPU time of the compressing runs varies by a tenth
or more from run to run, more than the cache can add; "2nd/off" bounds what
it adds from above, as a second run does all of the cache's work (a digest
of every stream, twice, a lookup and a record of each) and little else.
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench", "archivers"))
import bench  # noqa: E402  the corpus and the timed runs of the archivers' benchmark


def rezip(build, work, archive, cache):
    """One pkunzip + pkzip in a fresh `work`; `cache` is the cache folder or
    None for off. Returns (ok, wall, cpu, result path)."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    saved = {k: os.environ.get(k) for k in ("KLAMPAKT_CACHE", "XDG_CACHE_HOME")}
    if cache is None:
        os.environ["KLAMPAKT_CACHE"] = "off"
    else:
        os.environ.pop("KLAMPAKT_CACHE", None)
        os.environ["XDG_CACHE_HOME"] = cache
    try:
        cmds, result = bench.rezip_ours(build, work, archive)
        ok, wall, cpu, _ = bench.timed(cmds, work)
    finally:
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
    path = os.path.join(work, result)
    ok = ok and subprocess.run(["unzip", "-tqq", path], capture_output=True).returncode == 0
    return ok, wall, cpu, path


def main():
    ap = argparse.ArgumentParser()
    mode = ap.add_mutually_exclusive_group()
    for m in ("quick", "medium", "wide", "full"):
        mode.add_argument(f"--{m}", action="store_const", const=m, dest="mode")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--out", default=os.path.join(ROOT, "bench", "out", "cache"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", default="", help="comma-separated archive names")
    ap.add_argument("--against", default="", help="another build, measured alongside")
    args = ap.parse_args()
    args.mode = args.mode or "quick"
    bench.install([bench.PEER_PACKAGES["unzip"], bench.PEER_PACKAGES["time"]])
    corpus = bench.make_corpus(args.mode, os.path.join(ROOT, "bench", "corpus", args.mode))
    if args.only:
        corpus = [a for a in corpus if os.path.basename(a) in args.only.split(",")]
    builds = [("", args.build)] + ([("  against", args.against)] if args.against else [])
    print(f"corpus: {args.mode}, {len(corpus)} archives; {os.cpu_count()} cores; median of {args.runs} runs")
    print(f"{'archive':24} {'off cpu':>8} {'first cpu':>9} {'2nd cpu':>8} {'off wall':>8} {'1st wall':>8} "
          f"{'2nd wall':>8} {'2nd/1st':>8} {'1st/off':>8} {'2nd/off':>8}  same")
    worst_second, worst_first, worst_bound, all_ok = 0.0, 0.0, 0.0, True
    worst_long = 0.0  # second/first among archives whose first rezip took 2 s of CPU or more
    for archive in corpus:
        times = {(b, k): [] for b, _ in builds for k in ("off", "first", "second")}
        same = True
        for run in range(args.runs):
            for label, build in builds:
                out = os.path.join(args.out, str(run))
                cache = os.path.join(out, "xdg")
                shutil.rmtree(cache, ignore_errors=True)
                ok0, w0, c0, off = rezip(build, os.path.join(out, "off"), archive, None)
                ok1, w1, c1, first = rezip(build, os.path.join(out, "first"), archive, cache)
                once = os.path.join(out, "once.zip")
                shutil.copy(first, once)
                ok2, w2, c2, second = rezip(build, os.path.join(out, "second"), once, cache)
                all_ok = all_ok and ok0 and ok1 and ok2
                same = same and filecmp.cmp(off, first, shallow=False) and filecmp.cmp(once, second, shallow=False)
                for k, w, c in (("off", w0, c0), ("first", w1, c1), ("second", w2, c2)):
                    times[(label, k)].append((w, c))
        all_ok = all_ok and same
        for label, _ in builds:
            med = {k: (statistics.median(w for w, _ in times[(label, k)]),
                       statistics.median(c for _, c in times[(label, k)])) for k in ("off", "first", "second")}
            r2 = med["second"][1] / med["first"][1] if med["first"][1] else 0.0
            r1 = med["first"][1] / med["off"][1] if med["off"][1] else 0.0
            bound = med["second"][1] / med["off"][1] if med["off"][1] else 0.0
            if not label:
                worst_second, worst_first, worst_bound = max(worst_second, r2), max(worst_first, r1), max(worst_bound, bound)
                if med["first"][1] >= 2.0:
                    worst_long = max(worst_long, r2)
            name = label or os.path.basename(archive)[:24]
            print(f"{name:24} {med['off'][1]:8.2f} {med['first'][1]:9.2f} {med['second'][1]:8.3f} "
                  f"{med['off'][0]:8.2f} {med['first'][0]:8.2f} {med['second'][0]:8.3f} {r2:8.4f} {r1:8.4f} {bound:8.4f}  "
                  f"{'yes' if same else 'NO'}", flush=True)
    print(f"\ntargets: second/first CPU {worst_second:.4f} at worst (<= 0.05), "
          f"{worst_long:.4f} where the first took 2 s or more; "
          f"first/off CPU {worst_first:.4f} at worst (<= 1.05), the cache's own work at most "
          f"{worst_bound:.4f} of a cache-off run; results {'sound' if all_ok else 'FAULTY'}")
    return 0 if all_ok else 1


if __name__ == "__main__":
    sys.exit(main())
