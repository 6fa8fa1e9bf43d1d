#!/usr/bin/env python3
"""Kills keys "l" and "p" with SIGKILL at many moments and checks what a
killed run leaves, as the next start of groundlab in that directory sees it:

- no mixed actor/critic set: the two weight directories hold the same save
  of an uninterrupted run with the same seed (or no save yet);
- no partial file: every weight and result file is one that a complete
  write produced;
- no stray temporary ("*.tmp.XXXXXX") and no unfinished save journal.

usage: bench/kill_test.py BUILD_DIR [--moments 20] [--seed 7] [--keys lp] [--keep DIR]

Runs on the built-in world; takes a few minutes. Prints one line per kill and
a summary; exits 1 when any check failed.
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TEMPORARY = re.compile(r"\.tmp\.[A-Za-z0-9]{6}$")
WEIGHT_DIRS = ("cacla/actor", "cacla/critic")
SWEEP_DIR = "critic/5905"
SWEEP_MATRICES = ("train_critic_out.txt", "train_critic_des.txt", "test_critic_out.txt", "test_critic_des.txt")


def groundlab(build, ws, seed, keys, line_buffered=False):
    """Starts groundlab; its output is readable only when line_buffered."""
    command = [os.path.join(build, "groundlab"), "--seed", str(seed), "--no-windows", "--workdir", ws]
    output = subprocess.PIPE if line_buffered else subprocess.DEVNULL
    if line_buffered:
        command = ["stdbuf", "-oL"] + command
    p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=output, stderr=subprocess.STDOUT)
    p.stdin.write(keys.encode())
    p.stdin.close()
    return p


def weights(ws):
    """{dir: {file: bytes}} of both weight directories; a missing dir maps to {}."""
    out = {}
    for d in WEIGHT_DIRS:
        path = os.path.join(ws, d)
        files = {}
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if name.startswith("W_"):
                    with open(os.path.join(path, name), "rb") as f:
                        files[name] = f.read()
        out[d] = files
    return out


def leftovers(ws):
    found = []
    for root, _, files in os.walk(ws):
        for name in files:
            if TEMPORARY.search(name) or name == "weights.journal":
                found.append(os.path.relpath(os.path.join(root, name), ws))
    return found


def reference_train(build, template, seed, work):
    """Runs "l" to its end, snapshotting both weight directories at every save."""
    ws = os.path.join(work, "ref-l")
    shutil.copytree(template, ws)
    start = time.monotonic()
    p = groundlab(build, ws, seed, "l\nq\n", line_buffered=True)
    saves, save_times = [], []
    for raw in p.stdout:
        if b"...saved" in raw:
            p.send_signal(signal.SIGSTOP)
            save_times.append(time.monotonic() - start)
            saves.append(weights(ws))
            p.send_signal(signal.SIGCONT)
    p.wait()
    saves.append(weights(ws))  # the final save prints no line
    return ws, saves, save_times, time.monotonic() - start


def kill_moments(count, duration, near, rng):
    """Spread over the run; with save times, half of them within 50 ms of a save of the reference."""
    spreading = count - count // 2 if near else count
    spread = [duration * (i + 0.5) / spreading for i in range(spreading)]
    close = [max(0.05, rng.choice(near) + rng.uniform(-0.05, 0.05)) for _ in range(count - spreading)]
    return sorted(spread + close)


def kill_at(build, template, seed, keys, moment, work, name):
    ws = os.path.join(work, name)
    shutil.copytree(template, ws)
    p = groundlab(build, ws, seed, keys)
    time.sleep(moment)
    p.kill()
    p.wait()
    left = leftovers(ws)
    # The next start in the directory finishes or discards what the kill left.
    q = subprocess.run([os.path.join(build, "groundlab"), "--workdir", ws], stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return ws, left, q.returncode


def check_train(ws, saves):
    now = weights(ws)
    if not now["cacla/actor"] and not now["cacla/critic"]:
        return "no save yet"
    for k, s in enumerate(saves):
        if now == s:
            return f"save {k + 1}"
    actor = [k for k, s in enumerate(saves) if s["cacla/actor"] == now["cacla/actor"]]
    critic = [k for k, s in enumerate(saves) if s["cacla/critic"] == now["cacla/critic"]]
    return f"FAIL mixed or partial (actor from {actor}, critic from {critic})"


def matrix_complete(path, values):
    with open(path, "rb") as f:
        text = f.read()
    if not text.endswith(b"\n\n"):
        return False
    numbers = text.split()
    try:
        return len(numbers) == values and all(abs(float(n)) < float("inf") for n in numbers)
    except ValueError:
        return False


def check_sweep(ws, template, final):
    for name in SWEEP_MATRICES:
        path = os.path.join(ws, SWEEP_DIR, name)
        if os.path.exists(path) and not matrix_complete(path, final[name]):
            return f"FAIL partial {name}"
    errors = os.path.join(ws, SWEEP_DIR, "error_critic.txt")
    old = os.path.join(template, SWEEP_DIR, "error_critic.txt")
    if os.path.exists(errors):
        with open(errors, "rb") as f:
            got = f.read()
        was = open(old, "rb").read() if os.path.exists(old) else None
        if got != was and got != final["error_critic.txt"]:
            return "FAIL partial error_critic.txt"
    return "complete files only"


def kill_series(args, key, template, moments, work, check):
    """Kills `key` at each moment; returns the number of failed checks."""
    failures = hit = 0
    for i, t in enumerate(moments):
        ws, left, status = kill_at(args.build, template, args.seed, key + "\nq\n", t, work, f"{key}-{i:02d}")
        verdict = check(ws)
        stray = leftovers(ws)
        hit += bool(left)
        if stray or status != 0:
            verdict += f"; FAIL left after restart: {stray} (exit {status})"
        failures += "FAIL" in verdict
        print(f"  {key} kill {i + 1:2d} at {t:6.2f} s: left by the kill {left or 'nothing'}; {verdict}", flush=True)
        if not args.keep:
            shutil.rmtree(ws)
    print(f'key "{key}": {hit} of {len(moments)} kills left a temporary or a save journal behind', flush=True)
    return failures


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("--moments", type=int, default=20)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--keep", help="work here and keep the workspaces")
    ap.add_argument("--keys", default="lp", help='which keys to kill: "l", "p" or "lp"')
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    rng = random.Random(args.seed)
    work = args.keep or tempfile.mkdtemp(prefix="groundlab-kill-")
    os.makedirs(work, exist_ok=True)
    failures = 0

    template = os.path.join(work, "template")
    subprocess.run([os.path.join(args.build, "groundlab-prepare"), "workspace", template], check=True,
                   stdout=subprocess.DEVNULL)
    ref, saves, save_times, duration = reference_train(args.build, template, args.seed, work)
    print(f'key "l": reference run {duration:.1f} s, {len(saves)} saves', flush=True)
    moments = kill_moments(args.moments, duration, save_times, rng)
    if "l" in args.keys:
        failures += kill_series(args, "l", template, moments, work, lambda ws: check_train(ws, saves))
    if "p" not in args.keys:
        return finish(args, work, failures, len(args.keys))

    # Key "p" trains on the reference run's first 5905 steps.
    template_p = os.path.join(work, "template-p")
    shutil.copytree(ref, template_p)
    subprocess.run([os.path.join(args.build, "groundlab-prepare"), "critic-data"], cwd=template_p, check=True,
                   stdout=subprocess.DEVNULL)
    ref_p = os.path.join(work, "ref-p")
    shutil.copytree(template_p, ref_p)
    start = time.monotonic()
    groundlab(args.build, ref_p, args.seed, "p\nq\n").wait()
    duration_p = time.monotonic() - start
    final = {"error_critic.txt": open(os.path.join(ref_p, SWEEP_DIR, "error_critic.txt"), "rb").read()}
    for name in SWEEP_MATRICES:
        final[name] = len(open(os.path.join(ref_p, SWEEP_DIR, name), "rb").read().split())
    print(f'key "p": reference run {duration_p:.1f} s', flush=True)
    moments = kill_moments(args.moments, duration_p, [], rng)
    failures += kill_series(args, "p", template_p, moments, work, lambda ws: check_sweep(ws, template_p, final))

    return finish(args, work, failures, len(args.keys))


def finish(args, work, failures, series):
    if not args.keep:
        shutil.rmtree(work)
    print(f"{series * args.moments - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
