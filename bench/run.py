#!/usr/bin/env python3
"""Measures, on each reference volume and side by side:

  scan   flopdex-cli scan IMAGE              (the program)
  mdir   mdir -i IMAGE -/ -a -b ::           (mtools: what a user reaches for)
  floor  flopdex-iofloor IMAGE               (boot sector, FAT, directory clusters)

Wall time: the median of --runs runs of each, interleaved, page cache warm,
standard output and standard error to /dev/null. CPU time: user + system of the
same runs (median). Read requests and bytes: every read, pread64, readv or
preadv call on the image file, counted with strace (-y names each call's file);
the scan's own count of its byte source's ReadAt calls (--stats) is shown next
to it. Peak memory: the largest resident set of three more runs under GNU time.

The stick model: the same read calls as a USB 2.0 stick would serve them. Each
read costs 1 ms per command plus its bytes at 30 MB/s, and a read of more than
120 KiB takes several commands (one per 120 KiB begun). The model is applied to
every program's reads as strace saw them; the scan's own byte source applies
the same model to its ReadAt calls (--stats) and is shown next to it.

Then the window figures of flopdex-winbench when it is built, and export and
apply of a 999-slot list on volume a (bench/apply.py).

With --before DIR, DIR/flopdex-cli (an earlier build) is measured as "before"
in the same runs, interleaved with the others.

Usage: run.py --build DIR --volumes DIR [--runs N] [--out FILE] [--before DIR] [a b c d e]
"""

import argparse
import os
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", LANG="C.UTF-8", LC_ALL="C.UTF-8")


def run_once(argv):
    """Wall seconds and CPU seconds of one run."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=null, stderr=null, stdin=subprocess.DEVNULL, env=ENV)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with {proc.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def peak_memory(argv):
    """Peak resident bytes of one run, from GNU time: a child of this (large)
    interpreter would report the interpreter's own pages as its peak."""
    with tempfile.NamedTemporaryFile(prefix="time-", suffix=".txt") as out, open(os.devnull, "wb") as null:
        subprocess.run(["/usr/bin/time", "-o", out.name, "-f", "%M"] + argv, env=ENV, check=True,
                       stdin=subprocess.DEVNULL, stdout=null, stderr=null)
        return int(open(out.name).read().split()[-1]) * 1024


# The stick model (see the docstring): per read command 1 ms, 30 MB/s of data,
# at most 120 KiB per command.
STICK_COMMAND_S = 0.001
STICK_BYTES_PER_S = 30e6
STICK_COMMAND_BYTES = 120 * 1024


def stick_model(sizes):
    """Commands and modelled seconds of reads of `sizes` bytes each."""
    commands = sum(max(1, -(-n // STICK_COMMAND_BYTES)) for n in sizes)
    return commands, commands * STICK_COMMAND_S + sum(sizes) / STICK_BYTES_PER_S


def strace_reads(argv, image):
    """Read calls made on `image`, the bytes they returned, and the size of each."""
    with tempfile.NamedTemporaryFile(prefix="strace-", suffix=".log") as log:
        subprocess.run(["strace", "-f", "-y", "-qq", "-e", "trace=read,pread64,readv,preadv,preadv2",
                        "-o", log.name] + argv, env=ENV, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        calls = 0
        total = 0
        sizes = []
        real = os.path.realpath(image)
        pattern = re.compile(r"^(?:\d+\s+)?(\w+)\(\d+<([^>]*)>.*\)\s*=\s*(-?\d+)")
        with open(log.name, errors="replace") as f:
            for line in f:
                m = pattern.match(line)
                if not m or m.group(2) != real:
                    continue
                calls += 1
                total += max(0, int(m.group(3)))
                sizes.append(max(0, int(m.group(3))))
        return calls, total, sizes


def scan_stats(cli, image):
    r = subprocess.run([cli, "scan", "--stats", image], env=ENV, capture_output=True, text=True, check=True)
    m = re.search(r"stats: reads=(\d+) bytes=(\d+)(?: commands=(\d+) stick_ms=([\d.]+))?", r.stderr)
    own = {"reads": int(m.group(1)), "bytes": int(m.group(2))}
    if m.group(3):
        own["commands"], own["stick"] = int(m.group(3)), float(m.group(4)) / 1000
    return own, r.stdout.count("\n")


def floor_figures(floor, image):
    r = subprocess.run([floor, image], env=ENV, capture_output=True, text=True, check=True)
    m = re.search(r"reads=(\d+) bytes=(\d+) folders=(\d+)", r.stderr)
    return int(m.group(1)), int(m.group(2)), int(m.group(3))


def volume_facts(image):
    with open(image, "rb") as f:
        boot = f.read(512)
    sector, per_cluster, reserved = struct.unpack_from("<HBH", boot, 11)
    fats = boot[16]
    total = struct.unpack_from("<H", boot, 19)[0] or struct.unpack_from("<I", boot, 32)[0]
    fat_sectors = struct.unpack_from("<I", boot, 36)[0]
    clusters = (total - reserved - fats * fat_sectors) // per_cluster
    return {
        "size": total * sector,
        "cluster": per_cluster * sector,
        "fat": fat_sectors * sector,
        "fat_read": ((clusters + 2) * 4 + sector - 1) // sector * sector,
        "sector": sector,
    }


def mib(n):
    return f"{n / (1 << 20):.1f} MiB"


def ms(s):
    return f"{s * 1000:.1f}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--volumes", required=True)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--out")
    parser.add_argument("--before", help="a folder with an earlier flopdex-cli, measured as 'before' beside it")
    parser.add_argument("names", nargs="*", default=["a", "b", "c", "e"])
    args = parser.parse_args()

    cli = os.path.join(args.build, "src/tools/flopdex-cli")
    floor = os.path.join(args.build, "bench/flopdex-iofloor")
    winbench = os.path.join(args.build, "bench/flopdex-winbench")

    lines = []

    def out(text=""):
        print(text, flush=True)
        lines.append(text)

    checks = []
    reference = {"a", "b", "c", "e"}  # the targets are set on these volumes
    current = {"name": None}

    def check(what, ok, detail):
        applies = current["name"] is None or current["name"] in reference
        checks.append((what, ok if applies else None, detail))

    out("| volume | program | wall ms (median) | CPU ms | read requests | bytes read | peak memory |")
    out("|---|---|---:|---:|---:|---:|---:|")
    summary = []
    stick_rows = []
    for name in args.names:
        current["name"] = name
        image = os.path.join(args.volumes, f"{name}.img")
        facts = volume_facts(image)
        programs = {
            "scan": [cli, "scan", image],
            "mdir": ["mdir", "-i", image, "-/", "-a", "-b", "::"],
            "floor": [floor, image],
        }
        if args.before:
            programs["before"] = [os.path.join(args.before, "flopdex-cli"), "scan", image]
        for argv in programs.values():  # warm the page cache
            run_once(argv)
        samples = {p: [] for p in programs}
        for _ in range(args.runs):
            for p, argv in programs.items():
                samples[p].append(run_once(argv))
        reads = {p: strace_reads(argv, image) for p, argv in programs.items()}
        own, rows = scan_stats(cli, image)
        floor_reads, floor_bytes, folders = floor_figures(floor, image)
        dir_data = floor_bytes - facts["sector"] - facts["fat_read"]

        fig = {}
        for p, argv in programs.items():
            walls = [s[0] for s in samples[p]]
            cpus = [s[1] for s in samples[p]]
            commands, stick = stick_model(reads[p][2])
            fig[p] = {
                "wall": statistics.median(walls),
                "cpu": statistics.median(cpus),
                "rss": max(peak_memory(argv) for _ in range(3)),
                "reads": reads[p][0],
                "bytes": reads[p][1],
                "commands": commands,
                "stick": stick,
            }
        for p in programs:
            f = fig[p]
            extra = f" ({own['reads']} ReadAt)" if p == "scan" else ""
            out(f"| {name} | {p} | {ms(f['wall'])} | {ms(f['cpu'])} | {f['reads']}{extra} | {mib(f['bytes'])} | "
                f"{mib(f['rss'])} |")
        stick_rows.append((name, fig, own))
        s, m, fl = fig["scan"], fig["mdir"], fig["floor"]
        summary.append((name, facts, folders, rows, dir_data, s, m, fl))
        check(f"{name}: scan wall <= 1/2 mdir", s["wall"] <= 0.5 * m["wall"],
              f"scan/mdir = {s['wall'] / m['wall']:.2f}")
        check(f"{name}: scan wall <= 1.5 x floor", s["wall"] <= 1.5 * fl["wall"],
              f"scan/floor = {s['wall'] / fl['wall']:.2f}")
        check(f"{name}: read requests <= mdir", s["reads"] <= m["reads"], f"{s['reads']} vs {m['reads']}")
        bytes_limit = facts["fat"] + 2 * dir_data
        check(f"{name}: bytes <= FAT + 2 x directory data", s["bytes"] <= bytes_limit,
              f"{mib(s['bytes'])} vs {mib(bytes_limit)}")
        if facts["cluster"] >= 65536:  # large sticks: folders between file data (volume e)
            check(f"{name}: stick time <= 0.6 x mdir's", s["stick"] <= 0.6 * m["stick"],
                  f"{s['stick']:.2f} s vs {m['stick']:.2f} s")
        if facts["cluster"] == 4096:
            check(f"{name}: stick commands <= floor's", s["commands"] <= fl["commands"],
                  f"{s['commands']} vs {fl['commands']}")
        mem_limit = facts["fat"] + 3 * dir_data + (16 << 20)
        check(f"{name}: peak memory <= FAT + 3 x directory data + 16 MiB", s["rss"] <= mem_limit,
              f"{mib(s['rss'])} vs {mib(mem_limit)}")

    out()
    out("| volume | size | cluster | folders | rows | FAT | directory data | scan/mdir wall | scan/floor wall "
        "| scan/mdir CPU | scan/floor CPU | scan/mdir reads |")
    out("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name, facts, folders, rows, dir_data, s, m, fl in summary:
        out(f"| {name} | {facts['size'] / (1 << 30):.0f} GiB | {facts['cluster'] >> 10} KiB | {folders} | {rows} | "
            f"{mib(facts['fat'])} | {mib(dir_data)} | {s['wall'] / m['wall']:.2f} | {s['wall'] / fl['wall']:.2f} | "
            f"{s['cpu'] / m['cpu']:.2f} | {s['cpu'] / fl['cpu']:.2f} | {s['reads'] / m['reads']:.2f} |")

    out()
    out("Stick model (1 ms per command, 30 MB/s, at most 120 KiB per command), from the reads strace saw; "
        "the scan's own count in brackets:")
    out()
    out("| volume | program | commands | bytes read | modelled stick s | / mdir |")
    out("|---|---|---:|---:|---:|---:|")
    for name, fig, own in stick_rows:
        for p in fig:
            f = fig[p]
            mine = f" ({own['commands']})" if p == "scan" and "commands" in own else ""
            mine_s = f" ({own['stick']:.2f})" if p == "scan" and "stick" in own else ""
            out(f"| {name} | {p} | {f['commands']}{mine} | {mib(f['bytes'])} | {f['stick']:.2f}{mine_s} | "
                f"{f['stick'] / fig['mdir']['stick']:.2f} |")

    current["name"] = None
    if os.path.exists(winbench) and "a" in args.names:
        out()
        image = os.path.join(args.volumes, "a.img")
        r = subprocess.run([winbench, image, cli, str(args.runs)], env=dict(ENV, QT_QPA_PLATFORM="offscreen"),
                           capture_output=True, text=True)
        if r.returncode != 0:
            out(f"flopdex-winbench failed ({r.returncode}): {r.stderr.strip()}")
            check("window figures", False, "flopdex-winbench failed")
        else:
            out(r.stdout.rstrip())
            for m in re.finditer(r"^CHECK (.*?): (PASS|FAIL) \((.*)\)$", r.stdout, re.M):
                check(m.group(1), m.group(2) == "PASS", m.group(3))
        before = os.path.join(args.before or "", "flopdex-winbench")
        if args.before and os.path.exists(before):
            r = subprocess.run([before, image, os.path.join(args.before, "flopdex-cli"), str(args.runs)],
                               env=dict(ENV, QT_QPA_PLATFORM="offscreen"), capture_output=True, text=True)
            out()
            out("Before (" + args.before + "):")
            out()
            out(r.stdout.rstrip() if r.returncode == 0 else f"failed ({r.returncode})")

    if "a" in args.names:
        out()
        r = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "apply.py"),
                            "--build", args.build, "--volumes", args.volumes, "--runs", str(args.runs)],
                           env=ENV, capture_output=True, text=True)
        if r.returncode != 0:
            out(f"apply.py failed ({r.returncode}): {r.stderr.strip()}")
            check("apply of 999 slots", False, "apply.py failed")
        else:
            out(r.stdout.rstrip())
            for m in re.finditer(r"^CHECK (.*?): (PASS|FAIL) \((.*)\)$", r.stdout, re.M):
                check(m.group(1), m.group(2) == "PASS", m.group(3))

    out()
    out("| target | met | measured |")
    out("|---|---|---|")
    for what, ok, detail in checks:
        met = "not a reference volume" if ok is None else ("yes" if ok else "NO")
        out(f"| {what} | {met} | {detail} |")

    if args.out:
        with open(args.out, "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
