#!/usr/bin/env python3
"""Turns bench/run's timings of large directories into a table and a check.

Usage: large_dir.py --markdown FILE N=HYPERFINE_JSON=RSS_TSV...

HYPERFINE_JSON holds one hyperfine call on the checkout with one directory of
N entries, its commands in order: floor, table. RSS_TSV holds "name<TAB>KiB"
lines. The check: the table run's time per entry at the largest directory is
at most LINEAR_LIMIT times that at the smallest (linear growth; the sort of
the names adds a logarithm, a tenth from 250,000 to 1,000,000 entries).
Exit status 3 when it fails.
"""

import argparse
import json
import statistics
import sys

COMMANDS = ["floor", "table"]
LINEAR_LIMIT = 1.5


def load(entry):
    n, hjson, rss = entry.split("=")
    with open(hjson) as f:
        results = json.load(f)["results"]
    kib = {}
    with open(rss) as f:
        for line in f:
            name, _, value = line.rstrip("\n").partition("\t")
            kib[name] = int(value) if value.isdigit() else None
    rows = {}
    for name, result in zip(COMMANDS, results):
        if result["command"] != name:
            sys.exit("large_dir: %s: results out of order at %s" % (hjson, name))
        ms = statistics.median(result["times"]) * 1000.0
        rows[name] = {"ms": ms, "ns_per_entry": ms * 1e6 / int(n),
                      "rss_mib": kib[name] / 1024.0 if kib.get(name) else None,
                      "failed": any(code != 0 for code in result.get("exit_codes", []))}
    return int(n), rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--markdown", required=True)
    ap.add_argument("sizes", nargs="+")
    args = ap.parse_args()
    sizes = dict(load(entry) for entry in args.sizes)

    header = ("entries", "floor ms", "table ms", "table ns/entry", "table/floor", "table RSS MiB")
    lines = ["  %-10s %10s %10s %15s %12s %14s" % header]
    md = ["| one directory of | floor ms | table ms | table ns per entry | table / floor | table peak RSS MiB |",
          "|---:|---:|---:|---:|---:|---:|"]
    for n in sorted(sizes):
        f, t = sizes[n]["floor"], sizes[n]["table"]
        rss = "%.1f" % t["rss_mib"] if t["rss_mib"] is not None else "?"
        note = " (failed)" if t["failed"] or f["failed"] else ""
        lines.append("  %-10s %10.1f %10.1f %15.1f %11.2f× %14s%s" % (
            format(n, ","), f["ms"], t["ms"], t["ns_per_entry"], t["ms"] / f["ms"], rss, note))
        md.append("| %s entries%s | %.1f | %.1f | %.1f | %.2f× | %s |" % (
            format(n, ","), note, f["ms"], t["ms"], t["ns_per_entry"], t["ms"] / f["ms"], rss))

    small, large = min(sizes), max(sizes)
    growth = sizes[large]["table"]["ns_per_entry"] / sizes[small]["table"]["ns_per_entry"]
    failed = any(r["failed"] for rows in sizes.values() for r in rows.values())
    verdict = "PASS" if growth <= LINEAR_LIMIT and not failed and large > small else "FAIL"
    desc = "table time per entry %s/%s <= %.1f× (linear)" % (
        format(large, ","), format(small, ","), LINEAR_LIMIT)
    print("Large directories (warm cache):")
    print("\n".join(lines))
    print("  %-4s  %s: %.2f×" % (verdict, desc, growth))
    md += ["", "| target | measured | result |", "|---|---|---|",
           "| %s | %.2f× | %s |" % (desc.replace("<=", "≤"), growth, verdict)]
    with open(args.markdown, "w") as f:
        f.write("\n".join(md) + "\n")
    return 0 if verdict == "PASS" else 3


if __name__ == "__main__":
    sys.exit(main())
