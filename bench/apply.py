#!/usr/bin/env python3
"""Measures flopdex-cli export and apply on a copy of reference volume a
(2 GiB, 20,000 files of which 15,000 are .adf, in 1,000 folders) with a
SELECTOR.ADF and a folder of 999 images of 11,264 bytes added by mtools (the
volume's own images are empty files, which no slot can name):

  scan     flopdex-cli scan IMAGE            (the raw read both others start with)
  export   flopdex-cli export IMAGE
  dry run  flopdex-cli apply --dry-run IMAGE LIST
  apply    flopdex-cli apply IMAGE LIST      (written in place and flushed)

LIST holds 999 slots (the SELECTOR.ADF limit): the 999 .adf files of the scan
that are not empty, in reverse order, so every run rewrites the whole table. Wall time:
the median of --runs runs, page cache warm, output to /dev/null; CPU time:
user + system of the same runs (median).

Prints a table and CHECK lines (read by run.py).

Usage: apply.py --build DIR --volumes DIR [--runs N]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1", LANG="C.UTF-8", LC_ALL="C.UTF-8")
TARGET_MS = 200.0
SLOTS = 999


def run_once(argv):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=null, stderr=null, stdin=subprocess.DEVNULL, env=ENV)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(argv)} failed with {code}")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--volumes", required=True)
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    cli = os.path.join(args.build, "src/tools/flopdex-cli")
    source = os.path.join(args.volumes, "a.img")

    with tempfile.TemporaryDirectory(prefix="flopdex-apply-", dir=args.volumes) as work:
        # The journal and backups of the applies go to a state folder of the run's own.
        ENV["XDG_STATE_HOME"] = os.path.join(work, "state")
        image = os.path.join(work, "a-slots.img")
        subprocess.run(["cp", "--sparse=always", source, image], check=True)
        selector = os.path.join(work, "SELECTOR.ADF")
        with open(selector, "wb") as f:
            f.write(bytes(901120))
        subprocess.run(["mcopy", "-i", image, selector, "::SELECTOR.ADF"], env=ENV, check=True)
        # The reference volume's images are empty files, which no slot can name
        # (no first cluster): the list's images are copied in beside them.
        images = os.path.join(work, "APPLY")
        os.mkdir(images)
        for i in range(SLOTS):
            with open(os.path.join(images, f"Image {i + 1:03d}.adf"), "wb") as f:
                f.write(bytes(11264))
        subprocess.run(["mcopy", "-i", image, "-s", images, "::"], env=ENV, check=True)
        shutil.rmtree(images)

        scan = subprocess.run([cli, "scan", image], env=ENV, capture_output=True, text=True, check=True)
        paths = []
        for line in scan.stdout.splitlines():
            _, name, folder, cluster = line.split("\t")
            if cluster == "0":
                continue  # an empty file has no first cluster: apply refuses it as a slot
            paths.append(folder[len("ROOT\\"):].replace("\\", "/") + name)
        if len(paths) < SLOTS:
            sys.exit(f"the volume holds {len(paths)} .adf files, fewer than {SLOTS}")
        listing = os.path.join(work, "slots.txt")
        with open(listing, "w") as f:
            f.write("".join(p + "\n" for p in reversed(paths[:SLOTS])))

        programs = {
            "scan": [cli, "scan", image],
            "export": [cli, "export", image],
            "apply --dry-run": [cli, "apply", "--dry-run", image, listing],
            "apply": [cli, "apply", image, listing],
        }
        for argv in programs.values():  # warm the page cache; the first apply writes the table
            run_once(argv)
        samples = {p: [] for p in programs}
        for _ in range(args.runs):
            for p, argv in programs.items():
                samples[p].append(run_once(argv))

        print(f"flopdex-cli on a copy of a.img: {len(paths)} .adf files with data, a list of {SLOTS} slots")
        print()
        print("| command | wall ms (median) | CPU ms (median) |")
        print("|---|---:|---:|")
        for p in programs:
            wall = statistics.median(s[0] for s in samples[p])
            cpu = statistics.median(s[1] for s in samples[p])
            print(f"| {p} | {wall * 1000:.1f} | {cpu * 1000:.1f} |")
        apply_ms = statistics.median(s[0] for s in samples["apply"]) * 1000
        load = os.getloadavg()[0]
        print()
        print(f"load average during the runs: {load:.2f} on {os.cpu_count()} CPUs")
        verdict = "PASS" if apply_ms < TARGET_MS else "FAIL"
        print()
        print(f"CHECK apply of {SLOTS} slots on {len(paths)} images < {TARGET_MS:.0f} ms: {verdict} "
              f"({apply_ms:.1f} ms)")


if __name__ == "__main__":
    main()
