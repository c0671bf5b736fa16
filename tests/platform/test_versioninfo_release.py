#!/usr/bin/env python3
"""velquist-release info on program files made by the build, and on files
without version data."""
import json
import os
import subprocess
import sys
import tempfile

TOOL, FIXTURES = sys.argv[1], sys.argv[2]
KEYS = ["CompanyName", "ProductName", "FileDescription", "ProductVersion", "FileVersion",
        "LegalCopyright", "Comments", "InternalName", "OriginalFilename", "LegalTrademarks"]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=60)


def info(name):
    path = os.path.join(FIXTURES, name)
    r = run("info", path)
    check(r.returncode == 0, f"{name}: exit {r.returncode} {r.stderr}")
    lines = r.stdout.splitlines()
    check(len(lines) == 1, f"{name}: one line of output, got {len(lines)}")
    return path, json.loads(r.stdout)


# The program's own block.
path, program = info("vq_fixture_program")
check(program["file"] == path, "file")
check(program["fixed_file_version"] == "1.7.0.4", "fixed file version")
check(program["fixed_product_version"] == "1.0.0.0", "fixed product version")
check(program["translation"] == {"language": "040C", "code_page": "04E4"}, "translation")
check(sorted(program["strings"]) == sorted(KEYS), "the ten keys")
expected = {"CompanyName": "Quenlor", "ProductName": "Velquist", "ProductVersion": "1.0",
            "FileVersion": "1.7.0.4", "InternalName": "www.quenlor.example",
            "LegalCopyright": "Copyright (C) Quenlor", "Comments": "",
            "OriginalFilename": "", "LegalTrademarks": ""}
for key, value in expected.items():
    check(program["strings"][key] == value, f"{key} = {program['strings'][key]!r}")
description = program["strings"]["FileDescription"]
check(description and "\n" not in description, "one-line FileDescription")

# A release carrying the next version, and blocks with parts missing.
_, nxt = info("vq_fixture_next_release")
check(nxt["fixed_file_version"] == "1.7.0.5" and nxt["strings"]["FileVersion"] == "1.7.0.5",
      "next release version")
_, missing = info("vq_fixture_no_product_version")
check(missing["strings"]["ProductVersion"] is None, "missing key is null")
_, noroot = info("vq_fixture_no_root")
check(noroot["fixed_file_version"] is None and noroot["strings"]["ProductName"] == "Velquist",
      "no root block")
_, notable = info("vq_fixture_no_translation")
check(notable["translation"] is None and all(v is None for v in notable["strings"].values()),
      "no translation table")
_, longvalue = info("vq_fixture_long_value")
check(len(longvalue["strings"]["Comments"]) == 300, "long value whole")

# The tool carries its own block.
r = run("info", TOOL)
check(r.returncode == 0 and json.loads(r.stdout)["strings"]["ProductName"] == "Velquist",
      "the tool's own block")

# Files without version data: one line on standard error, exit status 2.
with tempfile.TemporaryDirectory() as tmp:
    text = os.path.join(tmp, "notes.txt")
    with open(text, "w") as f:
        f.write("not a program\n")
    for path in [os.path.join(FIXTURES, "vq_fixture_plain"),
                 os.path.join(FIXTURES, "vq_fixture_no_version_data"), text,
                 os.path.join(tmp, "missing")]:
        r = run("info", path)
        check(r.returncode == 2, f"{path}: exit {r.returncode}")
        check(r.stdout == "", f"{path}: nothing on standard output")
        check(len(r.stderr.splitlines()) == 1 and path in r.stderr, f"{path}: {r.stderr!r}")

# Usage.
for args in [[], ["info"], ["info", "a", "b"], ["frobnicate"]]:
    r = run(*args)
    check(r.returncode == 1 and r.stderr, f"usage error for {args}: {r.returncode}")
r = run("help")
check(r.returncode == 0 and "info FILE" in r.stdout, "help lists info")

print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
