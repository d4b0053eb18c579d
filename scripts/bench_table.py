# SPDX-License-Identifier: Apache-2.0
"""Turns the benchmark results into one table of ratios (Markdown).

Usage: bench_table.py REUSED.json FRESH.json FRESH-NAIVE.json MEMORY.txt LOOKUP.dat
REUSED.json holds every benchmark run with glibc reusing large buffers;
FRESH.json and FRESH-NAIVE.json the lookups and long lines with fresh
mmap() pages for each large buffer.
Writes the lookup times per file size to LOOKUP.dat for the plot.
"""
import json
import platform
import sys


def medians(path):
    with open(path) as f:
        data = json.load(f)
    times = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            times[b["run_name"]] = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[b["time_unit"]]
            # Counters NAME_us: a variant's median time within a benchmark
            # whose variants take turns, as RUN_NAME/NAME.
            for key, value in b.items():
                if key.endswith("_us"):
                    times[f"{b['run_name']}/{key[:-3]}"] = value * 1e-6
    return data["context"], times


def main():
    context, t = medians(sys.argv[1])
    for path in sys.argv[2:4]:
        _, fresh = medians(path)
        t.update({"fresh:" + name: value for name, value in fresh.items()})
    memory = {}
    with open(sys.argv[4]) as f:
        for line in f:
            _, key, value = line.split()
            memory[key] = float(value)

    rows = []

    def row(workload, library, naive, floor, target, note=""):
        ratio = library / floor
        ok = "yes" if ratio <= target else "NO"
        rows.append(f"| {workload} | {fmt(library)} | {naive / floor:.2f} | {ratio:.2f} | – | "
                    f"≤ {target:.2f} × floor | {ok} | {note} |")

    row("entry reader, 1M lines", t["entries/library"], t["entries/naive"],
        t["entries/floor"], 1.15, "floor: fgets into a stack buffer")
    row("group reader, 300k lines × 8", t["groups/library"], t["groups/naive"],
        t["groups/floor"], 1.00, "floor splits members with g_strsplit")
    lookup_rows = []
    # Lookup targets: (lines, against, target) per memory mode; "copy" is
    # the copy limit, "floor" the whole-file read and memchr() pass.
    lookup_targets = {
        "": ((40, "floor", 1.05), (20000, "copy", 1.3), (1000000, "copy", 1.3)),
        "fresh:": ((40, "floor", 1.05), (20000, "copy", 1.3), (1000000, "copy", 1.3),
                   (1000000, "floor", 0.3)),
    }
    for mode, label in (("", "reused memory"), ("fresh:", "fresh memory")):
        if not mode:
            for lines in (40, 400, 2000, 20000, 100000, 1000000):
                v = [t[f"lookup/{name}/{lines}"] * 1e6 for name in ("library", "naive", "floor", "copy_limit")]
                lookup_rows.append(f"{lines} " + " ".join(f"{x:.3f}" for x in v))
        for lines, against, target in lookup_targets[mode]:
            lib, naive, floor, copy = (t[f"{mode}lookup/{v}/{lines}"]
                                       for v in ("library", "naive", "floor", "copy_limit"))
            base = copy if against == "copy" else floor
            ratio = lib / base
            rows.append(f"| lookup, {lines} lines, {label} | {fmt(lib)} | {naive / floor:.2f} | "
                        f"{lib / floor:.2f} | {lib / copy:.2f} | "
                        f"≤ {target:.2f} × {'copy limit' if against == 'copy' else 'floor'} | "
                        f"{'yes' if ratio <= target else 'NO'} | copy limit {fmt(copy)}, floor {fmt(floor)} |")
    # The 40-line lookup against a program that makes its system calls and
    # nothing else, the two taking turns in one process.
    run = "lookup_shape/shape:0/lines:40"
    if f"{run}/syscalls" in t:
        lib, calls = t[f"{run}/library"], t[f"{run}/syscalls"]
        rows.append(f"| lookup, 40 lines, against its own system calls | {fmt(lib)} | – | "
                    f"{lib / calls:.2f} | – | ≤ 1.05 × system calls | "
                    f"{'yes' if lib / calls <= 1.05 else 'NO'} | "
                    f"open, fstat, read, fstat, close alone: {fmt(calls)}, taking turns |")
    for mode, label in (("", "reused memory"), ("fresh:", "fresh memory")):
        def growth(variant):
            small = t[f"{mode}long_line/{variant}/{1 << 20}"] / (1 << 20)
            large = t[f"{mode}long_line/{variant}/{64 << 20}"] / (64 << 20)
            return large / small
        ratio = growth("library")
        rows.append(f"| long line, time per byte at 64 MiB over 1 MiB, {label} | "
                    f"{fmt(t[f'{mode}long_line/library/{64 << 20}'])} | – | {ratio:.2f} | – | ≤ 1.30 | "
                    f"{'yes' if ratio <= 1.3 else 'NO'} | naive reader {growth('naive'):.2f}, "
                    f"memcpy alone {growth('memcpy'):.2f} |")

    size = memory["group_file_bytes"]
    peak = memory["lookup_peak_bytes/library"]
    mem_rows = [
        f"| lookup peak heap, 1M lines | {peak / 1024:.1f} KiB | file {size / 1e6:.2f} MB | "
        f"≤ 256 KiB | {'yes' if peak <= 256 * 1024 else 'NO'} |",
        f"| floor (whole file) peak heap | {memory['lookup_peak_bytes/floor'] / 1e6:.2f} MB | | | |",
        f"| naive lookup peak heap | {memory['lookup_peak_bytes/naive'] / 1e6:.2f} MB | | | |",
        f"| resident growth of one lookup, fresh process | "
        f"{memory['lookup_rss_growth_bytes/library'] / 1024:.0f} KiB | "
        f"floor {memory['lookup_rss_growth_bytes/floor'] / 1e6:.2f} MB | | |",
    ]
    long_peak = memory.get("lookup_peak_bytes/library_long_lines")
    if long_peak is not None:
        mem_rows.insert(1, f"| lookup peak heap, 16 lines of 1 MiB | {long_peak / 1024:.1f} KiB | "
                           f"file {memory['long_lines_file_bytes'] / 1e6:.2f} MB | ≤ 256 KiB | "
                           f"{'yes' if long_peak <= 256 * 1024 else 'NO'} |")
    for reader in ("entries", "groups"):
        a = {v: memory[f"allocations_per_record/{reader}/{v}"] for v in ("library", "naive", "floor")}
        mem_rows.append(f"| allocations per record, {reader} | library {a['library']:.2f} | "
                        f"naive {a['naive']:.2f}, floor {a['floor']:.2f} | | |")

    shapes = ("rare first byte (webmaster)", "shares its first bytes with most members (user100000)",
              "shares its last bytes with most members (backup_adm)",
              "a prefix of many members (user00001)",
              "long, sharing 25 bytes with every member (svc-production-eu-west-1-424242)",
              "listed on four lines (webmaster)")
    shape_rows = []
    for index, label in enumerate(shapes):
        cells = []
        met = True
        for lines, against, target in ((40, "floor", 1.05), (20000, "copy_limit", 1.3),
                                       (1000000, "copy_limit", 1.3)):
            run = f"lookup_shape/shape:{index}/lines:{lines}"
            lib = t.get(f"{run}/library")
            base = t.get(f"{run}/{against}")
            if lib is None or base is None:
                cells.append("–")
                continue
            ratio = lib / base
            met = met and ratio <= target
            cell = f"{fmt(lib)}, {ratio:.2f}"
            if f"{run}/syscalls" in t:
                cell += f" (its system calls alone: {lib / t[f'{run}/syscalls']:.2f})"
            if against == "copy_limit":
                limits = [f"{label} a byte: {t[f'{run}/{key}'] / base:.2f}"
                          for key, label in (("one_compare", "one compare"),
                                             ("two_compares", "two compares"),
                                             ("three_compares", "three compares"))
                          if f"{run}/{key}" in t]
                if limits:
                    cell += f" ({'; '.join(limits)})"
            cells.append(cell)
        shape_rows.append(f"| {label} | " + " | ".join(cells) + f" | {'yes' if met else 'NO'} |")

    print(f"Machine: {context.get('num_cpus')} CPUs at {context.get('mhz_per_cpu')} MHz, "
          f"{platform.machine()}, {platform.processor() or 'unknown processor'}; "
          f"run {context.get('date')}")
    print()
    print("| workload | library | naive / floor | library / floor | library / copy limit | target | met | note |")
    print("|---|---|---|---|---|---|---|---|")
    print("\n".join(rows))
    print()
    print("| user name (reused memory) | 40 lines: library, / floor (≤ 1.05) | 20,000 lines: library, / copy limit (≤ 1.3) | 1,000,000 lines: library, / copy limit (≤ 1.3) | met |")
    print("|---|---|---|---|---|")
    print("\n".join(shape_rows))
    print()
    print("| memory | library | beside | target | met |")
    print("|---|---|---|---|---|")
    print("\n".join(mem_rows))
    with open(sys.argv[5], "w") as f:
        f.write("\n".join(lookup_rows) + "\n")


def fmt(seconds):
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.2f} ms"
    return f"{seconds * 1e6:.2f} µs"


if __name__ == "__main__":
    main()
