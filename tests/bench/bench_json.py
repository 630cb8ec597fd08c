#!/usr/bin/python3
"""kolmary-bench --json: one JSON object a line, with the same figures as the text lines."""
import json
import os
import subprocess
import sys
import tempfile

bench = sys.argv[1]
ids = ["P4", "P4b"]
with tempfile.TemporaryDirectory() as tmp:
    env = dict(os.environ, TMPDIR=tmp, TEMP=tmp, TMP=tmp, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([bench, "--quick", "--json", *ids], env=env, check=True,
                         capture_output=True, text=True, timeout=240).stdout
lines = out.splitlines()
assert len(lines) == len(ids), out
for line, wanted in zip(lines, ids):
    record = json.loads(line)
    assert set(record) == {"id", "name", "ours_ms", "baseline_ms", "ratio"}, record
    assert record["id"] == wanted, record
    assert record["name"], record
    assert record["ours_ms"] > 0 and record["baseline_ms"] > 0, record
    assert abs(record["ratio"] - record["ours_ms"] / record["baseline_ms"]) < 1e-9, record
# An unknown option is refused, not taken for a benchmark id.
refused = subprocess.run([bench, "--jsn"], capture_output=True, text=True)
assert refused.returncode == 2 and "--json" in refused.stderr, refused
print("bench_json: ok")
