#!/usr/bin/env python3
"""Turns bench/run's timings of hostile recipes into a table and a check.

Usage: hostile.py --markdown FILE HYPERFINE_JSON RSS_TSV SIZES_TSV

HYPERFINE_JSON holds one hyperfine call whose commands are named CASE-1 and
CASE-8 (the recipe of each case at an eighth of its size and whole). RSS_TSV
holds "name<TAB>KiB" lines, SIZES_TSV "name<TAB>recipe bytes" lines. The
check: for every case the whole recipe takes at most GROWTH_LIMIT times as
long as its eighth (linear growth, 8×, with room for noise; a cost that grows
with the square of the size gives 64×). Exit status 3 when it fails.
"""

import argparse
import json
import statistics
import sys

GROWTH_LIMIT = 12.0


def table(path):
    values = {}
    with open(path) as f:
        for line in f:
            name, _, value = line.rstrip("\n").partition("\t")
            values[name] = int(value) if value.isdigit() else None
    return values


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--markdown", required=True)
    ap.add_argument("hyperfine")
    ap.add_argument("rss")
    ap.add_argument("sizes")
    args = ap.parse_args()
    with open(args.hyperfine) as f:
        results = {r["command"]: r for r in json.load(f)["results"]}
    kib, size = table(args.rss), table(args.sizes)

    def ms(name):
        return statistics.median(results[name]["times"]) * 1000.0

    def failed(name):
        return any(code != 0 for code in results[name].get("exit_codes", []))

    cases = [name[:-2] for name in results if name.endswith("-8")]
    header = ("recipe", "bytes", "1/8 ms", "whole ms", "growth", "ns/byte", "RSS MiB")
    lines = ["  %-18s %11s %8s %9s %7s %8s %8s" % header]
    md = ["| recipe | bytes | an eighth, ms | whole, ms | growth | ns per byte | peak RSS MiB |",
          "|---|---:|---:|---:|---:|---:|---:|"]
    verdict = "PASS"
    for case in cases:
        small, whole = case + "-1", case + "-8"
        growth = ms(whole) / ms(small)
        note = " (failed)" if failed(small) or failed(whole) else ""
        if note or growth > GROWTH_LIMIT:
            verdict = "FAIL"
        rss = "%.1f" % (kib[whole] / 1024.0) if kib.get(whole) else "?"
        per_byte = ms(whole) * 1e6 / size[whole]
        lines.append("  %-18s %11s %8.1f %9.1f %6.1f× %8.1f %8s%s" % (
            case, format(size[whole], ","), ms(small), ms(whole), growth, per_byte, rss, note))
        md.append("| %s%s | %s | %.1f | %.1f | %.1f× | %.1f | %s |" % (
            case, note, format(size[whole], ","), ms(small), ms(whole), growth, per_byte, rss))

    desc = "whole recipe / its eighth <= %.0f× for every case (linear)" % GROWTH_LIMIT
    print("Hostile recipes (warm cache, table mode):")
    print("\n".join(lines))
    print("  %-4s  %s" % (verdict, desc))
    md += ["", "| target | result |", "|---|---|", "| %s | %s |" % (desc.replace("<=", "≤"), verdict)]
    with open(args.markdown, "w") as f:
        f.write("\n".join(md) + "\n")
    return 0 if verdict == "PASS" else 3


if __name__ == "__main__":
    sys.exit(main())
