"""Bad input raises one clear exception and changes nothing; settings and
weights are refused in the programs' own words."""

import json

import numpy as np
import pytest

import groundlab
from conftest import program, run


def first_step(env):
    return env.step(np.full(4, 0.3))[:2]


@pytest.mark.parametrize("action, message", [
    (np.zeros(3), r"the action must be 4 numbers \(shape \(4,\)\), got shape \(3,\)"),
    (np.zeros((1, 4)), r"got shape \(1, 4\)"),
    ([0.0, 0.1, np.nan, 0.0], "value 2 is nan"),
    (np.array([0.0, -np.inf, 0.0, 0.0]), "value 1 is -inf"),
    ("left", "the action must be 4 numbers"),
    (None, "the action must be 4 numbers"),
])
def test_a_bad_action_is_refused_and_changes_nothing(action, message):
    env, fresh = groundlab.ArmEnv(), groundlab.ArmEnv()
    env.reset()
    fresh.reset()
    with pytest.raises(ValueError, match=message):
        env.step(action)
    observation, reward = first_step(env)
    expected_observation, expected_reward = first_step(fresh)
    np.testing.assert_array_equal(observation, expected_observation)
    assert reward == expected_reward


@pytest.mark.parametrize("kwargs, message", [
    ({"action": "grasp"}, r'unknown action "grasp" \(expected "point", "touch" or "push"\)'),
    ({"location": "above"}, r'unknown location "above" \(expected "left", "middle" or "right"\)'),
    ({"action": 1}, "the action is named by a string, not 1"),
    ({"episode": "greedy"}, r'unknown episode kind "greedy" \(expected "training" or "replay"\)'),
    ({"view": "left eye"}, "unknown view"),
    ({"learner": {"gama": 0.5}}, r'^learner setting "gama": unknown field$'),
    ({"learner": {"gamma": float("nan")}}, r'^learner setting "gamma": expected a number from 0 to below 1, got nan$'),
    ({"learner": {1: 0.5}}, "named by strings, not 1"),
])
def test_a_bad_environment_is_refused(kwargs, message):
    with pytest.raises(ValueError, match=message):
        groundlab.ArmEnv(**kwargs)


def test_a_learner_of_another_kind_is_a_type_error():
    with pytest.raises(TypeError, match="learner must be a settings file's path, a dict of settings or None"):
        groundlab.ArmEnv(learner=3)


@pytest.mark.parametrize("options, message", [
    ({"action": "wave"}, 'unknown action "wave"'),
    ({"location": None}, "the location is named by a string"),
    ({"speed": 2}, r'unknown option "speed" \(expected "action" or "location"\)'),
    (["push"], "options must be a dict"),
])
def test_bad_options_are_refused_and_the_episode_goes_on(options, message):
    env = groundlab.ArmEnv(action="point")
    env.reset()
    env.step(np.zeros(4))
    with pytest.raises(ValueError, match=message):
        env.reset(options=options)
    *_, info = env.step(np.zeros(4))
    assert info["steps"] == 2 and env.action == "point"


def test_a_step_outside_an_episode_is_a_runtime_error():
    env = groundlab.ArmEnv(episode="replay")
    with pytest.raises(RuntimeError, match=r"step\(\) before reset\(\)"):
        env.step(np.zeros(4))
    env.reset()
    for _ in range(100):
        *_, truncated, _ = env.step(np.zeros(4))
    assert truncated
    with pytest.raises(RuntimeError, match=r"the episode has ended: call reset\(\) before the next step\(\)"):
        env.step(np.zeros(4))
    env.reset()
    env.step(np.zeros(4))


# Settings files as --learner refuses them.
BAD_SETTINGS = {
    "unknown-field": '{"gama": 0.5}',
    "wrong-type": '{"actor_update": 3}',
    "out-of-range": '{"exploration_probability": 1.5}',
    "long-value": '{"state": "' + "x" * 100 + '"}',
    "twice": '{"gamma": 0.1, "gamma": 0.2}',
    "no-json": '{"gamma": 0.1',
    "no-object": "[1, 2]",
}


@pytest.mark.parametrize("name", list(BAD_SETTINGS) + ["missing", "directory"])
def test_a_bad_settings_file_is_refused_as_the_program_refuses_it(name, tmp_path):
    path = tmp_path / f"{name}.json"
    if name == "directory":
        path.mkdir()
    elif name != "missing":
        path.write_text(BAD_SETTINGS[name])
    refused = run([program("groundlab"), "--learner", str(path)], cwd=tmp_path, check=False)
    assert refused.returncode == 2
    with pytest.raises(ValueError) as error:
        groundlab.ArmEnv(learner=path)
    assert "groundlab: " + str(error.value) + "\n" == refused.stderr


@pytest.mark.parametrize("name", ["unknown-field", "wrong-type", "out-of-range", "long-value"])
def test_a_bad_settings_dict_is_refused_as_its_file(name, tmp_path):
    path = tmp_path / "learner.json"
    path.write_text(BAD_SETTINGS[name])
    with pytest.raises(ValueError) as from_file:
        groundlab.ArmEnv(learner=path)
    with pytest.raises(ValueError) as from_dict:
        groundlab.ArmEnv(learner=json.loads(BAD_SETTINGS[name]))
    assert f"{path}: {from_dict.value}" == str(from_file.value)


# Damaged weights and settings in a workspace: (files to write, relative to
# the workspace; None makes a directory).
DAMAGED = {
    "a weight file missing": {"cacla/actor/W_0.txt": "0.1\n"},
    "too few numbers": {"cacla/actor/W_0.txt": "0.1\n0.2\n0.3\n", "cacla/actor/W_1.txt": "0.1\n"},
    "no number": {"cacla/actor/W_0.txt": "0.1\nabc\n", "cacla/actor/W_1.txt": "0.1\n"},
    "not finite": {"cacla/actor/W_0.txt": "nan\n", "cacla/actor/W_1.txt": "0.1\n"},
    "a file for the directory": {"cacla/actor": "0.1\n"},
    "bad stored settings": {"cacla/actor/W_0.txt": "0.1\n", "cacla/actor/W_1.txt": "0.1\n",
                            "cacla/settings.json": '{"state": "eyes"}'},
}


@pytest.mark.parametrize("case", list(DAMAGED))
def test_damaged_weights_are_refused_as_key_m_refuses_them(case, tmp_path, monkeypatch):
    for name, text in DAMAGED[case].items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    refused = run([program("groundlab"), "run", "cacla-replay"], cwd=tmp_path, check=False)
    assert refused.returncode == 1
    [line] = [line for line in refused.stdout.splitlines() if line.startswith("ERROR: ")]
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError) as error:
        groundlab.load_actor(".")
    assert "ERROR: " + str(error.value) == line


@pytest.mark.parametrize("make, message", [
    (lambda ws: None, r'is no workspace: no such directory'),
    (lambda ws: ws.write_text(""), "is no workspace: not a directory"),
    (lambda ws: ws.mkdir(), r'cacla/actor/" holds no weights: no actor was trained in'),
    (lambda ws: ((ws / "cacla").mkdir(parents=True), (ws / "cacla" / "weights.journal").write_text("")),
     "holds a save of the weights that was cut short"),
])
def test_a_workspace_without_a_whole_actor_is_refused(make, message, tmp_path):
    make(tmp_path / "ws")
    with pytest.raises(ValueError, match=message):
        groundlab.load_actor(tmp_path / "ws")


@pytest.mark.parametrize("line", ["not json", "[1]", '{"experiment": 1, "figures": {}}', '{"experiment": "x"}',
                                  '{"experiment": "x", "figures": {}} {}'])
def test_a_malformed_record_is_refused_with_its_file_and_line(line, tmp_path):
    path = tmp_path / "results.jsonl"
    path.write_text('{"experiment": "a", "figures": {"x": [1, 2.5]}}\n\n' + line + "\n")
    with pytest.raises(ValueError, match=f"^{path}: line 3 is not a run record$"):
        groundlab.read_results(path)
    path.write_text('{"experiment": "a", "figures": {"x": [1, 2.5]}}\n\n{"experiment": "b", "figures": {}}')
    assert groundlab.read_results(path) == [{"experiment": "a", "figures": {"x": [1, 2.5]}},
                                            {"experiment": "b", "figures": {}}]


def test_an_unreadable_results_file_is_an_os_error(tmp_path):
    with pytest.raises(OSError, match="cannot be read"):
        groundlab.read_results(tmp_path / "results.jsonl")


@pytest.mark.parametrize("kwargs, message", [
    ({"episodes": 0}, "episodes must be a whole number from 1 to 1000"),
    ({"seed": -1}, "seed must be a whole number from 0 to 4294967295"),
    ({"learner": {"touch_contact": "grabs"}}, 'learner setting "touch_contact"'),
])
def test_the_yardstick_refuses_bad_arguments(kwargs, message):
    with pytest.raises(ValueError, match=message):
        groundlab.arm_oracle(**kwargs)
