"""bench/baselines: the TD3 baseline's runs, the commands it trains on, the
comparison's statistics, the filmstrips of a saved TD3 actor, and the
comparison end to end (quick mode)."""

import json
import math
import struct
import subprocess
import sys
import types
import zlib
from pathlib import Path

import numpy as np
import pytest

from conftest import RECOMMENDED, SOURCE, program

BASELINES = SOURCE / "bench" / "baselines"
sys.path.insert(0, str(BASELINES))
import arm_runs  # noqa: E402


def compare_module():
    """The compare script as a module (it has no .py suffix)."""
    path = BASELINES / "compare"
    module = types.ModuleType("baselines_compare")
    module.__file__ = str(path)
    exec(compile(path.read_text(), str(path), "exec"), module.__dict__)
    return module


class Draws:
    """A generator that hands out the given values, in order."""

    def __init__(self, values):
        self.values = list(values)

    def integers(self, high):
        value = self.values.pop(0)
        assert 0 <= value < high
        return value


@pytest.mark.parametrize("draws, command", [
    ([2, 0], (2, 2)),     # location, then a first draw of 0: push, no third draw
    ([1, 2, 0], (0, 1)),  # a first draw other than 0: the action is a third draw
    ([0, 1, 1], (1, 0)),
    ([2, 1, 2], (2, 2)),
])
def test_commands_are_drawn_in_key_ls_order(draws, command):
    random = Draws(draws)
    assert arm_runs.draw_command(random) == command
    assert not random.values


def test_commands_come_in_key_ls_shares():
    random = arm_runs.seeded_generator(7, 0)
    drawn = np.array([arm_runs.draw_command(random) for _ in range(9000)])
    actions = np.bincount(drawn[:, 0], minlength=3) / len(drawn)
    locations = np.bincount(drawn[:, 1], minlength=3) / len(drawn)
    # Four standard deviations of a share of 9,000 draws: at most 0.021.
    np.testing.assert_allclose(actions, [2 / 9, 2 / 9, 5 / 9], atol=0.021)
    np.testing.assert_allclose(locations, [1 / 3] * 3, atol=0.021)


def test_budgets_are_rounded_up_to_whole_runs_of_key_l():
    assert arm_runs.rounded_budgets([1000, 2000, 6000]) == [1200, 2100, 6000]
    assert arm_runs.rounded_budgets([120, 60]) == [300]
    with pytest.raises(ValueError):
        arm_runs.rounded_budgets([0, 300])


def test_bootstrap_interval_matches_the_normal_one_on_a_large_sample():
    compare = compare_module()
    values = np.random.default_rng(5).normal(1.0, 2.0, 400)
    s = compare.spread(values)
    half = 1.96 * values.std() / math.sqrt(len(values))
    assert s["mean"] == pytest.approx(values.mean())
    assert s["lo"] == pytest.approx(s["mean"] - half, abs=0.1 * half)
    assert s["hi"] == pytest.approx(s["mean"] + half, abs=0.1 * half)
    assert compare.spread(values) == s  # a fixed seed
    one = compare.spread([0.25])
    assert (one["lo"], one["hi"], one["sd"]) == (0.25, 0.25, None)


def test_blocks_weigh_each_action_by_its_steps():
    compare = compare_module()
    # (action, location, reward sum, steps)
    episodes = [[0, 0, -10.0, 50], [0, 2, -2.0, 10], [2, 1, -30.0, 75], [1, 1, -3.0, 6], [2, 0, -15.0, 75]]
    blocks = compare.blocks_of(episodes, 3)
    assert [b["episodes"] for b in blocks] == [3, 5]
    assert blocks[0]["actions"] == [pytest.approx(-12 / 60), None, pytest.approx(-30 / 75)]
    assert blocks[1]["actions"] == [None, pytest.approx(-0.5), pytest.approx(-0.2)]
    assert blocks[0]["all"] == pytest.approx(-42 / 135)


SMALL = {"hidden": 32, "batch": 32, "warmup_episodes": 2}


def td3_run(seed):
    pytest.importorskip("torch")  # scripts/install-deps --baselines
    import td3

    return td3.train(seed, [12, 24], arm_runs.learner_settings(RECOMMENDED), SMALL)


def test_td3_run_gives_finite_figures_of_the_right_shapes():
    result = td3_run(4)
    episodes = np.array(result["episodes"])
    assert episodes.shape == (24, 4)
    commands = {(int(a), int(l)) for a, l in episodes[:, :2]}
    assert commands <= set(arm_runs.COMMANDS) and len(commands) > 3
    steps = episodes[:, 3]
    assert np.all((1 <= steps) & (steps <= 75))
    assert np.all(np.isfinite(episodes[:, 2])) and np.all(np.abs(episodes[:, 2]) <= steps)
    assert [b["episodes"] for b in result["budgets"]] == [12, 24]
    assert 0 < result["budgets"][0]["cpu_seconds"] < result["budgets"][1]["cpu_seconds"]
    for b in result["budgets"]:
        assert [(g["action"], g["location"]) for g in b["greedy"]] == arm_runs.COMMANDS
        assert all(g["steps"] == 100 and -1 <= g["per_step"] <= 1 for g in b["greedy"])
    # The policy learnt something between the budgets: its greedy episodes changed.
    rewards = [[g["reward"] for g in b["greedy"]] for b in result["budgets"]]
    assert rewards[0] != rewards[1]
    assert result["settings"]["state"] == "joints+hand-to-target"


def test_td3_seed_gives_its_run_again():
    first, again, other = td3_run(9), td3_run(9), td3_run(10)
    assert first["episodes"] == again["episodes"]
    assert [b["greedy"] for b in first["budgets"]] == [b["greedy"] for b in again["budgets"]]
    assert other["episodes"] != first["episodes"]


def png_pixels(path):
    """The pixels of a PNG file as film.py writes them (8-bit RGB, rows
    unfiltered), after checking that the file is whole: the signature, the
    header, data that inflate to every row, the end chunk last."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    chunks, at = {}, 8
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        assert struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0] == zlib.crc32(kind + body)
        chunks[kind] = chunks.get(kind, b"") + body
        at += 12 + length
    assert at == len(data) and kind == b"IEND"
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (depth, colour) == (8, 2)
    rows = np.frombuffer(zlib.decompress(chunks[b"IDAT"]), np.uint8).reshape(height, 1 + 3 * width)
    assert not rows[:, 0].any()
    return rows[:, 1:].reshape(height, width, 3)


def test_td3_actor_films_the_greedy_episodes_its_run_recorded(tmp_path):
    pytest.importorskip("torch")
    import groundlab
    import td3

    actor, result_file, films = tmp_path / "a.actor.pt", tmp_path / "run.json", tmp_path / "films"
    sets = [x for name, value in SMALL.items() for x in ("--set", f"{name}={value}")]
    subprocess.run([sys.executable, str(BASELINES / "td3.py"), "--seed", "9", "--budgets", "12,24", *sets,
                    "--actor-out", str(actor), "--out", str(result_file)], check=True, timeout=600)
    result = json.loads(result_file.read_text())
    # Saving the actor leaves the run as it was without.
    plain = td3_run(9)
    assert result["episodes"] == plain["episodes"]
    assert [b["greedy"] for b in result["budgets"]] == [b["greedy"] for b in plain["budgets"]]
    _, saved = td3.load_actor(actor)
    assert (saved["observation_size"], saved["hidden"], saved["episodes"]) == (15, 32, 24)

    subprocess.run([sys.executable, str(BASELINES / "film.py"), "--actor", str(actor), "--out", str(films)],
                   check=True, timeout=600)
    filmed = json.loads((films / "film.json").read_text())["films"]
    assert [(f["action"], f["location"]) for f in filmed] == [c for c in arm_runs.COMMANDS if c[0] != 0]
    greedy = {(g["action"], g["location"]): g for g in result["budgets"][-1]["greedy"]}
    with groundlab.ArmEnv(view="onlooker") as env:
        env.reset()
        h, w, _ = env.render().shape
    for f in filmed:
        recorded = greedy[(f["action"], f["location"])]
        assert f["reward"] == recorded["reward"]
        assert [f[k] for k in ("touched", "target_moved", "others_moved")] == \
            [recorded[k] for k in ("touched", "target_moved", "others_moved")]
        assert [x["step"] for x in f["frames"]] == list(range(10, 101, 10))
        sheet = png_pixels(films / f"{f['name']}.png")
        assert sheet.shape == (2 * (h + 4) + 4, 5 * (w + 4) + 4, 3)
        cells = [sheet[4 + r * (h + 4):4 + r * (h + 4) + h, 4 + c * (w + 4):4 + c * (w + 4) + w]
                 for r in range(2) for c in range(5)]
        assert all((cell != 255).any() for cell in cells)  # a frame in every cell, paper between
        assert (sheet[:4] == 255).all() and (sheet[:, w + 4:w + 8] == 255).all()
        assert (films / f"{f['name']}.md").read_text().startswith(f["title"] + "\n")


def test_film_refuses_a_file_that_is_no_actor(tmp_path):
    pytest.importorskip("torch")
    (tmp_path / "run.json").write_text("{}\n")
    done = subprocess.run([sys.executable, str(BASELINES / "film.py"), "--actor", str(tmp_path / "run.json"),
                           "--out", str(tmp_path / "films")], capture_output=True, text=True, timeout=600)
    assert done.returncode != 0 and "cannot load the actor" in done.stderr
    assert not (tmp_path / "films").exists()


@pytest.mark.end_to_end
def test_compare_quick_mode_writes_its_figures_and_tables(tmp_path):
    pytest.importorskip("torch")
    out = tmp_path / "out"
    done = subprocess.run(
        [sys.executable, str(BASELINES / "compare"), "--budgets", "60", "--seeds", "1", "--block", "100",
         "--oracle-episodes", "1", "--out", str(out), "--td3", "hidden=16", "--td3", "batch=16",
         "--td3", "warmup_episodes=2", "--build", str(Path(program("groundlab")).parent)],
        capture_output=True, text=True, timeout=900)
    assert done.returncode == 0, done.stdout[-2000:] + done.stderr[-2000:]
    figures = json.loads((out / "compare.json").read_text())
    assert figures["config"]["budgets"] == [300] and figures["config"]["asked_budgets"] == [60]
    for learner in ("cacla", "td3"):
        summary = figures["learners"][learner]
        assert [b["episodes"] for b in summary["learning"]] == [100, 200, 300]
        (budget,) = summary["budgets"]
        for action in arm_runs.ACTIONS:
            gap = budget[action]["gap"]
            assert math.isfinite(gap["mean"]) and gap["lo"] <= gap["mean"] <= gap["hi"]
            assert budget[action]["yardstick"] == figures["yardstick"][action]["greedy"]
        assert 0 <= budget["light_touches"] <= 3 and 0 <= budget["clean_pushes"] <= 3
        assert budget["cpu_seconds"]["mean"] > 0
        assert len(json.loads((out / learner / "seed-1.json").read_text())["episodes"]) == 300
    table = (out / "compare.md").read_text()
    assert "| cacla | 300 |" in table and "| td3 | 300 |" in table
    assert (out / "learning.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    import td3

    _, saved = td3.load_actor(out / "td3" / "seed-1.actor.pt")
    assert (saved["episodes"], saved["hidden"]) == (300, 16)
    # Run again, both seeds are taken as they stand beside the saved actor.
    again = subprocess.run(done.args, capture_output=True, text=True, timeout=900)
    assert again.returncode == 0, again.stdout[-2000:] + again.stderr[-2000:]
    assert "cacla seed 1: taken from" in again.stdout and "td3 seed 1: taken from" in again.stdout
