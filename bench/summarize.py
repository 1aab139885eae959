#!/usr/bin/env python3
"""Turns bench/run's measurements into the tables it prints and results.md.

Usage: summarize.py --markdown FILE [--title TEXT] [--note TEXT]... N=HYPERFINE_JSON=RSS_TSV=STATUS_TSV...

HYPERFINE_JSON holds the results of one hyperfine call whose commands are, in
order: floor, table, json, generate, floor+writes, then the same again in
reverse order; each command's figures are taken over the runs of both. RSS_TSV
and STATUS_TSV hold "name<TAB>value" lines: peak RSS in KiB and the exit status
of a check run.
"""

import argparse
import json
import statistics
import sys

COMMANDS = ["floor", "table", "json", "generate", "floor+writes"]
BASELINE = {"floor": "floor", "table": "floor", "json": "floor",
            "generate": "floor+writes", "floor+writes": "floor+writes"}
# Times against the floor: table and JSON, and --generate against the floor
# that writes as many files.
TIME_LIMIT = {"table": 1.3, "json": 1.3, "generate": 1.25}
RSS_LIMIT_MIB = 64.0
LINEAR_LIMIT = 5.5
TARGET_SIZE, LINEAR_BASE = 50000, 10000


def read_tsv(path):
    out = {}
    with open(path) as f:
        for line in f:
            name, _, value = line.rstrip("\n").partition("\t")
            out[name] = value
    return out


def load(entry):
    n, hjson, rss, status = entry.split("=")
    with open(hjson) as f:
        results = json.load(f)["results"]
    if len(results) != 2 * len(COMMANDS):
        sys.exit("summarize: %s holds %d results, expected %d" % (hjson, len(results), 2 * len(COMMANDS)))
    rss_kib, codes = read_tsv(rss), read_tsv(status)
    rows = {}
    for i, name in enumerate(COMMANDS):
        first, second = results[i], results[len(results) - 1 - i]
        if first["command"] != name or second["command"] != name:
            sys.exit("summarize: %s: results out of order at %s" % (hjson, name))
        times = (first.get("times") or []) + (second.get("times") or [])
        rows[name] = {
            "median_ms": statistics.median(times) * 1000.0 if times else 0.0,
            "stddev_ms": statistics.stdev(times) * 1000.0 if len(times) > 1 else 0.0,
            "runs": len(times),
            "rss_mib": int(rss_kib[name]) / 1024.0 if rss_kib.get(name, "").isdigit() else None,
            "status": int(codes.get(name, "0") or 0),
        }
    for name, row in rows.items():
        base = rows[BASELINE[name]]["median_ms"]
        row["ratio"] = row["median_ms"] / base if base > 0 else float("inf")
    return int(n), rows


def fmt_rss(v):
    return "%.1f" % v if v is not None else "?"


def corpus_table(n, rows):
    lines = ["%s packages" % format(n, ","),
             "  %-14s %11s %9s %18s %13s" % ("command", "median ms", "± ms", "ratio", "peak RSS MiB")]
    for name in COMMANDS:
        r = rows[name]
        note = "" if r["status"] == 0 else "  (exit %d)" % r["status"]
        lines.append("  %-14s %11.1f %9.1f %18s %13s%s" % (
            name, r["median_ms"], r["stddev_ms"], "%.2f× %s" % (r["ratio"], BASELINE[name]),
            fmt_rss(r["rss_mib"]), note))
    return "\n".join(lines)


def corpus_markdown(n, rows):
    out = ["| %s packages | median ms | ratio | peak RSS MiB |" % format(n, ","), "|---|---:|---:|---:|"]
    for name in COMMANDS:
        r = rows[name]
        note = "" if r["status"] == 0 else " (exit %d)" % r["status"]
        out.append("| %s%s | %.1f | %.2f× %s | %s |" % (
            name, note, r["median_ms"], r["ratio"], BASELINE[name], fmt_rss(r["rss_mib"])))
    return "\n".join(out)


def targets(corpora):
    """(description, value text, verdict) for each performance target."""
    sizes = sorted(corpora)
    at = TARGET_SIZE if TARGET_SIZE in corpora else sizes[-1]
    full = at == TARGET_SIZE
    rows = corpora[at]
    where = "" if full else " [at %s packages: indicative only]" % format(at, ",")

    def verdict(ok, *names):
        if not full:
            return "n/a"
        if any(rows[n]["status"] != 0 for n in names):
            return "FAIL"
        return "PASS" if ok else "FAIL"

    out = []
    for name, base in (("table", "floor"), ("json", "floor"), ("generate", "floor+writes")):
        ratio = rows[name]["ratio"]
        limit = TIME_LIMIT[name]
        out.append(("%s <= %.2f× %s (50,000)" % (name, limit, base), "%.2f×%s" % (ratio, where),
                    verdict(ratio <= limit, name, base)))
    peaks = [(c[n]["rss_mib"], n, size) for size, c in corpora.items() for n in ("table", "json")
             if c[n]["rss_mib"] is not None]
    if peaks:
        peak, name, size = max(peaks)
        out.append(("peak RSS <= %.0f MiB (table, json)" % RSS_LIMIT_MIB,
                    "%.1f MiB (%s, %s packages)" % (peak, name, format(size, ",")),
                    verdict(peak <= RSS_LIMIT_MIB, "table", "json")))
    else:
        out.append(("peak RSS <= %.0f MiB (table, json)" % RSS_LIMIT_MIB, "not measured", "FAIL"))
    if TARGET_SIZE in corpora and LINEAR_BASE in corpora:
        t50, t10 = corpora[TARGET_SIZE]["table"]["median_ms"], corpora[LINEAR_BASE]["table"]["median_ms"]
        ratio = t50 / t10 if t10 > 0 else float("inf")
        out.append(("table time 50k/10k <= %.1f" % LINEAR_LIMIT, "%.2f" % ratio,
                    "PASS" if ratio <= LINEAR_LIMIT else "FAIL"))
    else:
        out.append(("table time 50k/10k <= %.1f" % LINEAR_LIMIT, "needs both corpora", "n/a"))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--markdown", required=True)
    ap.add_argument("--title", default="")
    ap.add_argument("--note", action="append", default=[])
    ap.add_argument("corpora", nargs="+")
    args = ap.parse_args()
    corpora = dict(load(entry) for entry in args.corpora)

    for n in sorted(corpora):
        print(corpus_table(n, corpora[n]))
        print()
    checks = targets(corpora)
    print("Targets (warm cache):")
    for desc, value, result in checks:
        print("  %-4s  %-40s %s" % (result, desc, value))
    for note in args.note:
        print(note)

    md = []
    if args.title:
        md += [args.title, ""]
    for n in sorted(corpora):
        md += [corpus_markdown(n, corpora[n]), ""]
    md += ["| target | measured | result |", "|---|---|---|"]
    md += ["| %s | %s | %s |" % (desc.replace("<=", "≤"), value, result) for desc, value, result in checks]
    md.append("")
    md += [note + "  " for note in args.note]
    with open(args.markdown, "w") as f:
        f.write("\n".join(md).rstrip() + "\n")
    return 0 if all(r != "FAIL" for _, _, r in checks) else 3


if __name__ == "__main__":
    sys.exit(main())
