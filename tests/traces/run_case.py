#!/usr/bin/env python3
"""Replays one recorded trace: starts mfp-emulator --replay TRACE, runs the
command of the case's expect file against it with mfpbox, and compares the
exit code, the JSON printed and the digests of the files written.

usage: run_case.py MFP_EMULATOR MFPBOX CASE.expect.json

The expect file:
  {"trace": "NAME.jsonl",            next to the expect file
   "command": ["--json", "docs", "user/2"],   "{out}" stands for the output folder
   "env": {"MFPBOX_PASSWORD": "any"},         passwords match any value on replay
   "exit_code": 0,
   "stdout_json": {...},                       optional
   "files": {"relative/name": "sha256"}}       optional: every file under {out};
                                               "*" checks that it is there (a PDF
                                               that mfpbox joined gets a new /ID
                                               each run)
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile


def digests(root):
    found = {}
    for folder, dirs, names in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for name in names:
            if name.startswith("."):
                continue
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return found


def main():
    emulator, mfpbox, case_path = sys.argv[1:4]
    with open(case_path) as f:
        case = json.load(f)
    trace = os.path.join(os.path.dirname(os.path.abspath(case_path)), case["trace"])
    failures = []
    with tempfile.TemporaryDirectory(prefix="mfpbox-trace-") as work:
        out = os.path.join(work, "out")
        emu = subprocess.Popen([emulator, "--replay", trace, "--seconds", "60"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            line = emu.stdout.readline()
            if not line.startswith("listening on "):
                print("mfp-emulator did not start:", line, emu.stderr.read(), file=sys.stderr)
                return 1
            address = line.split()[2]
            env = {"PATH": os.environ.get("PATH", ""), "HOME": work}
            for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"):
                if name in os.environ:
                    env[name] = os.environ[name]
            env.update(case.get("env", {}))
            command = [arg.replace("{out}", out) for arg in case["command"]]
            run = subprocess.run([mfpbox, "-d", address] + command, env=env, cwd=work,
                                 capture_output=True, text=True, timeout=60)
        finally:
            emu.terminate()
            _, emu_err = emu.communicate(timeout=30)
        if run.returncode != case.get("exit_code", 0):
            failures.append("exit code %d, expected %d" % (run.returncode, case.get("exit_code", 0)))
        if "stdout_json" in case:
            try:
                printed = json.loads(run.stdout)
            except ValueError:
                printed = None
            if printed != case["stdout_json"]:
                failures.append("printed JSON differs:\n" + run.stdout)
        if "files" in case:
            found = digests(out) if os.path.isdir(out) else {}
            for name, digest in case["files"].items():
                if digest == "*" and name in found:
                    found[name] = "*"
            if found != case["files"]:
                failures.append("files differ: %s, expected %s" % (found, case["files"]))
        if "not in the trace" in emu_err:
            failures.append("the replay left the trace:\n" + emu_err)
    if failures:
        print("mfpbox stderr:\n" + run.stderr, file=sys.stderr)
        for failure in failures:
            print("FAIL: " + failure, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
