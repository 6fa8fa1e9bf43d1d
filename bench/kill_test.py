#!/usr/bin/env python3
"""Kills result-set publications and checks what a killed run leaves, as the
next start of groundlab in that directory sees it.

At every rename (strace fault injection, default): keys "g", "7", "t", "w",
"a", "p" and "l" are killed exactly before each rename of their set's
publication (for "l", each rename of its first and of its last save), then
groundlab is started again in the directory; every set must be wholly old or
wholly new, with no temporary and no journal left.

At moments (--moments N): keys "l" and "p" are killed with SIGKILL at N
moments each, spread over the run and, for "l", near its saves:

- no mixed actor/critic set: the two weight directories hold the same save
  of an uninterrupted run with the same seed (or no save yet);
- no partial file: every weight and result file is one that a complete
  write produced;
- no stray temporary ("*.tmp.groundlab-XXXXXX") and no unfinished journal.

A study's summary (--summary): "groundlab sweep --summarize" of a made-up
study (2 variants x 3 seeds of records with learning blocks, so that the
pictures are drawn) is killed before each rename of its publication and at
moments spread over its run (most of it is gnuplot drawing); right after
the kill every file of the summary must be whole (old or new, never a cut
picture), and after the next --summarize the summary set must equal an
uninterrupted one, with no temporary and no journal left.

usage: bench/kill_test.py BUILD_DIR [--renames g7twapl] [--moments 0] [--summary] [--seed 7] [--keep DIR]

The rename kills need strace 5.3 or newer (fault injection), which the
project itself does not depend on: install it yourself, e.g.
"apt-get install strace". Runs on the built-in world; takes several minutes
(keys "w" and "p" train for a while at each kill). Prints one line per kill
and a summary; exits 1 when any check failed.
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

TEMPORARY = re.compile(r"\.tmp\.groundlab-[A-Za-z0-9]{6}$")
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
            if TEMPORARY.search(name) or name.endswith(".journal"):
                found.append(os.path.relpath(os.path.join(root, name), ws))
    return found


def reference_train(build, template, seed, work, name="ref-l"):
    """Runs "l" to its end, snapshotting both weight directories at every save."""
    ws = os.path.join(work, name)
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


def build_template(build, seed, work):
    """A workspace in which every set-publishing key can run: each key and
    preparation step that makes the data sets, once, in pipeline order."""
    ws = os.path.join(work, "template")
    prepare = os.path.join(build, "groundlab-prepare")
    subprocess.run([prepare, "workspace", ws], cwd=work, check=True, stdout=subprocess.DEVNULL)
    steps = [["run", "collect-scenes"], [prepare, "scene-classifier"], [prepare, "experimental"],
             ["run", "evaluate-classifier"], [prepare, "lang-hidden"], ["run", "cacla-train"], [prepare, "critic-data"]]
    for step in steps:
        if step[0] == "run":
            command = [os.path.join(build, "groundlab"), "--seed", str(seed), "--no-windows"] + step
        else:
            command = step
        subprocess.run(command, cwd=ws, check=True, stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    return ws


def traced(build, ws, seed, key, inject=None, log="/dev/null"):
    """Runs key under strace; with inject, SIGKILL just before that rename."""
    command = ["strace", "-f", "-qq", "-o", log, "-e", "trace=rename"]
    if inject:
        command += ["-e", f"inject=rename:signal=SIGKILL:when={inject}"]
    command += [os.path.join(build, "groundlab"), "--seed", str(seed), "--no-windows", "--workdir", ws]
    return subprocess.run(command, input=f"{key}\nq\n".encode(), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


RENAME = re.compile(r'rename\("([^"]*)", "([^"]*)"\) = 0')
# Set members that the key also reads, left as they are instead of marked old.
READ_BY_KEY = {"t": ("save/",)}


def snapshot(ws, members):
    out = {}
    for m in members:
        path = os.path.join(ws, m)
        out[m] = open(path, "rb").read() if os.path.exists(path) else None
    return out


def restart(build, ws):
    q = subprocess.run([os.path.join(build, "groundlab"), "--workdir", ws], stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return q.returncode, q.stdout.decode(errors="replace").strip()


def rename_series(args, key, template, work):
    """Kills key before each rename of its publication; returns (kills, failures)."""
    ref = os.path.join(work, f"ref-{key}")
    shutil.copytree(template, ref)
    log = os.path.join(work, f"ref-{key}.strace")
    start = time.monotonic()
    traced(args.build, ref, args.seed + 1, key, log=log)
    duration = time.monotonic() - start
    renames = [RENAME.search(line) for line in open(log)]
    renames = [os.path.normpath(m.group(2)) for m in renames if m]
    members = sorted({t for t in renames if not t.endswith(".journal")})
    new = snapshot(ref, members)
    # The old set: every member marked, so that old and new differ everywhere
    # (except what the key reads back, such as the weights that "t" re-saves).
    tpl = os.path.join(work, f"template-{key}")
    shutil.copytree(template, tpl)
    for m in members:
        if not m.startswith(READ_BY_KEY.get(key, ())):
            os.makedirs(os.path.dirname(os.path.join(tpl, m)) or tpl, exist_ok=True)
            with open(os.path.join(tpl, m), "wb") as f:
                f.write(f"old {m}\n".encode())
    old = snapshot(tpl, members)
    print(f'key "{key}": {len(members)} files, {len(renames)} renames, reference run {duration:.1f} s', flush=True)
    if not args.keep:
        shutil.rmtree(ref)
    failures = 0
    for n in range(1, len(renames) + 1):
        ws = os.path.join(work, f"{key}-rename-{n:02d}")
        shutil.copytree(tpl, ws)
        status = traced(args.build, ws, args.seed + 1, key, inject=n)
        left = leftovers(ws)
        restarted, said = restart(args.build, ws)
        now = snapshot(ws, members)
        if now == old:
            verdict = "wholly old"
        elif now == new:
            verdict = "wholly new"
        else:
            mixed = [m for m in members if now[m] != old[m] and now[m] != new[m]]
            verdict = "FAIL mixed: " + ", ".join(
                f"{m} {'partial' if m in mixed else 'old' if now[m] == old[m] else 'new'}" for m in members)
        stray = leftovers(ws)
        if stray or restarted != 0 or said:
            verdict += f"; FAIL after restart: left {stray}, exit {restarted}, said {said!r}"
        if status == 0:
            verdict += "; FAIL the kill did not happen"
        failures += "FAIL" in verdict
        print(f"  {key} killed before rename {n:2d} of {len(renames)}: left by the kill {len(left)} files; {verdict}",
              flush=True)
        if not args.keep:
            shutil.rmtree(ws)
    return len(renames), failures


def train_rename_series(args, template, work):
    """Kills "l" before each rename of its first and of its last save."""
    ref, saves, _, duration = reference_train(args.build, template, args.seed + 1, work, "ref-l-renames")
    old = weights(template)
    per_save = 1 + sum(len(files) for files in old.values())  # the journal, then every file
    total = per_save * len(saves)
    print(f'key "l": {len(saves)} saves of {per_save} renames, reference run {duration:.1f} s', flush=True)
    failures = kills = 0
    for n in list(range(1, per_save + 1)) + list(range(total - per_save + 1, total + 1)):
        ws = os.path.join(work, f"l-rename-{n:03d}")
        shutil.copytree(template, ws)
        status = traced(args.build, ws, args.seed + 1, "l", inject=n)
        left = leftovers(ws)
        restarted, said = restart(args.build, ws)
        now = weights(ws)
        verdict = "wholly the earlier weights" if now == old else check_train(ws, saves)
        stray = leftovers(ws)
        if stray or restarted != 0 or said:
            verdict += f"; FAIL after restart: left {stray}, exit {restarted}, said {said!r}"
        if status == 0:
            verdict += "; FAIL the kill did not happen"
        failures += "FAIL" in verdict
        kills += 1
        print(f"  l killed before rename {n:3d} of {total}: left by the kill {len(left)} files; {verdict}", flush=True)
        if not args.keep:
            shutil.rmtree(ws)
    if not args.keep:
        shutil.rmtree(ref)
    return kills, failures


SUMMARY_TOP = ("summary.json", "summary.md", "summary.journal")


def fnv1a64(data):
    h = 14695981039346656037
    for c in data:
        h = ((h ^ c) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return f"{h:016x}"


def made_study(where, seeds=(5, 6, 7)):
    """A study directory whose tasks finished with made-up records and markers."""
    import json
    variants = {"base": {}, "td": {"actor_update": "td-error"}}
    text = json.dumps({"name": "made", "seeds": list(seeds), "variants": variants})
    os.makedirs(where)
    with open(os.path.join(where, "study.json"), "w") as f:
        f.write(text)
    os.makedirs(os.path.join(where, "td"))
    with open(os.path.join(where, "td", "learner.json"), "w") as f:
        f.write(json.dumps({"actor_update": "td-error"}, indent=2) + "\n")
    index = 0
    for v, name in enumerate(variants):
        for k, seed in enumerate(seeds):
            scale = 0.1 * (1 + v) * (1 + k)
            records = ""
            for run in range(2):
                rewards = [[i % 3, i % 2, -(1 + i % 3) * scale / (1 + run) * 10] for i in range(300)]
                steps = [10] * 300
                records += json.dumps({"experiment": "cacla-train", "key": "l", "seed": seed, "status": 0,
                                       "figures": {"episode_rewards": rewards, "episode_steps": steps,
                                                   "logged_steps": 42 + k}}) + "\n"
            data = records.encode()
            workspace = os.path.join(where, name, f"seed-{seed}")
            os.makedirs(workspace)
            with open(os.path.join(workspace, "results.jsonl"), "wb") as f:
                f.write(data)
            marker = {"task": index, "variant": name, "seed": seed, "started": 0, "ended": 1,
                      "records": {"file": "results.jsonl", "bytes": len(data), "lines": data.count(b"\n"),
                                  "fnv1a64": fnv1a64(data)}}
            with open(os.path.join(where, name, f"seed-{seed}.done"), "w") as f:
                f.write(json.dumps(marker) + "\n")
            index += 1


def summary_state(d):
    """{relative path: bytes} of the summary's files and of anything a summary leaves."""
    out = {}
    for name in os.listdir(d):
        if name.startswith("summary"):
            out[name] = open(os.path.join(d, name), "rb").read()
    pictures = os.path.join(d, "pictures")
    if os.path.isdir(pictures):
        for name in os.listdir(pictures):
            out["pictures/" + name] = open(os.path.join(pictures, name), "rb").read()
    return out


def summarize(build, d, inject=None, log="/dev/null"):
    command = [os.path.join(build, "groundlab"), "sweep", "--summarize", d]
    if inject is not None or log != "/dev/null":
        command = ["strace", "-f", "-qq", "-o", log, "-e", "trace=rename"] + \
                  (["-e", f"inject=rename:signal=SIGKILL:when={inject}"] if inject else []) + command
    return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def check_summary_after_kill(args, d, old, new, status, must_kill=True):
    """Right after the kill: each file whole (old or new); after a rerun: the new set, nothing left."""
    now = summary_state(d)
    cut = [m for m in new if now.get(m) not in (old.get(m), new[m])]
    verdict = "every file whole" if not cut else "FAIL cut or foreign: " + ", ".join(cut)
    rerun = summarize(args.build, d)
    after = summary_state(d)
    if rerun != 0 or after != new:
        extra = sorted(set(after) - set(new))
        differing = sorted(m for m in new if after.get(m) != new[m])
        verdict += f"; FAIL after the rerun: exit {rerun}, differing {differing}, left {extra}"
    else:
        verdict += "; the rerun gives the uninterrupted summary"
    if status == 0:
        verdict += "; FAIL the kill did not happen" if must_kill else "; it had finished before the kill"
    return verdict


def summary_series(args, work, rng):
    """Kills --summarize before each rename and at moments; returns (kills, failures)."""
    template = os.path.join(work, "summary-study")
    made_study(template)
    ref = os.path.join(work, "summary-ref")
    shutil.copytree(template, ref)
    log = os.path.join(work, "summary-ref.strace")
    if summarize(args.build, ref, log=log) != 0:
        sys.exit("kill_test: the reference summary failed")
    new = summary_state(ref)
    timed = os.path.join(work, "summary-timed")  # without strace, for the moments
    shutil.copytree(template, timed)
    start = time.monotonic()
    summarize(args.build, timed)
    duration = time.monotonic() - start
    shutil.rmtree(timed)
    renames = [m for m in (RENAME.search(line) for line in open(log)) if m]
    # The old summary: every file marked, so that old and new differ everywhere.
    with_old = os.path.join(work, "summary-old")
    shutil.copytree(template, with_old)
    os.makedirs(os.path.join(with_old, "pictures"))
    for m in new:
        with open(os.path.join(with_old, m), "wb") as f:
            f.write(f"old {m}\n".encode())
    old = summary_state(with_old)
    print(f"summary: {len(new)} files, {len(renames)} renames, reference run {duration:.1f} s", flush=True)
    kills = failures = 0
    for n in range(1, len(renames) + 1):
        d = os.path.join(work, f"summary-rename-{n:02d}")
        shutil.copytree(with_old, d)
        status = summarize(args.build, d, inject=n)
        verdict = check_summary_after_kill(args, d, old, new, status)
        failures += "FAIL" in verdict
        kills += 1
        print(f"  summary killed before rename {n:2d} of {len(renames)}: {verdict}", flush=True)
        if not args.keep:
            shutil.rmtree(d)
    for i, t in enumerate(kill_moments(max(args.moments, 8), duration, [], rng)):
        d = os.path.join(work, f"summary-moment-{i:02d}")
        shutil.copytree(with_old, d)
        p = subprocess.Popen([os.path.join(args.build, "groundlab"), "sweep", "--summarize", d],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(t)
        p.kill()
        status = p.wait()
        verdict = check_summary_after_kill(args, d, old, new, status, must_kill=False)
        failures += "FAIL" in verdict
        kills += 1
        print(f"  summary killed at {t:5.2f} s: {verdict}", flush=True)
        if not args.keep:
            shutil.rmtree(d)
    if not args.keep:
        shutil.rmtree(ref)
    return kills, failures


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("--renames", default="g7twapl", help="keys to kill at every rename of their set ('' for none)")
    ap.add_argument("--moments", type=int, default=0, help="kills at moments of keys --keys")
    ap.add_argument("--summary", action="store_true", help="kill a study's --summarize at every rename and moment")
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--keep", help="work here and keep the workspaces")
    ap.add_argument("--keys", default="lp", help='which keys to kill at moments: "l", "p" or "lp"')
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    if (args.renames or args.summary) and not shutil.which("strace"):
        sys.exit("kill_test: the rename kills need strace (apt-get install strace)")
    rng = random.Random(args.seed)
    work = args.keep or tempfile.mkdtemp(prefix="groundlab-kill-")
    os.makedirs(work, exist_ok=True)
    failures = kills = 0

    if args.renames:
        template = build_template(args.build, args.seed, work)
        summary = []
        for key in args.renames:
            k, f = train_rename_series(args, template, work) if key == "l" else rename_series(args, key, template, work)
            kills += k
            failures += f
            summary.append(f'"{key}" {k - f} of {k}')
        print("all-or-none after a kill before a rename: " + ", ".join(summary), flush=True)
        shutil.rmtree(template) if not args.keep else None
    if args.summary:
        k, f = summary_series(args, work, rng)
        kills += k
        failures += f
        print(f"summary whole after a kill and a rerun: {k - f} of {k}", flush=True)
    if args.moments <= 0:
        return finish(args, work, failures, kills)

    template = os.path.join(work, "template-moments")
    subprocess.run([os.path.join(args.build, "groundlab-prepare"), "workspace", template], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)
    ref, saves, save_times, duration = reference_train(args.build, template, args.seed, work)
    print(f'key "l": reference run {duration:.1f} s, {len(saves)} saves', flush=True)
    moments = kill_moments(args.moments, duration, save_times, rng)
    if "l" in args.keys:
        failures += kill_series(args, "l", template, moments, work, lambda ws: check_train(ws, saves))
        kills += args.moments
    if "p" not in args.keys:
        return finish(args, work, failures, kills)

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
    kills += args.moments

    return finish(args, work, failures, kills)


def finish(args, work, failures, kills):
    if not args.keep:
        shutil.rmtree(work)
    print(f"{kills - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
