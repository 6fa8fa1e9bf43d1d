"""What the learners of the comparison share: one thread per process, the
commands of training episodes drawn as key l draws them, the nine greedy
replay episodes and the result file of one learner and seed.

Import this module before NumPy or PyTorch: it limits their thread pools
to one thread, so that several seeds run side by side on separate cores.
"""

import os

for _variable in ("OMP_NUM_THREADS", "MKL_NUM_THREADS", "OPENBLAS_NUM_THREADS", "NUMEXPR_NUM_THREADS"):
    os.environ[_variable] = "1"

import importlib  # noqa: E402
import json  # noqa: E402
import sys  # noqa: E402
from pathlib import Path  # noqa: E402

import numpy as np  # noqa: E402

SOURCE = Path(__file__).resolve().parents[2]
RECOMMENDED = SOURCE / "studies" / "recommended-learner.json"
ACTIONS = ("point", "touch", "push")
LOCATIONS = ("left", "middle", "right")
# Key m's order: action-major, locations left to right.
COMMANDS = [(a, l) for a in range(3) for l in range(3)]
REPLAY_STEPS = 100
# Episodes of one run of key l (rl/cacla_train.cpp).
RUN_EPISODES = 300


def find_module(build=None, fallback=None):
    """Makes `import groundlab` work: from BUILD/python when a build is
    given, else where Python already finds it, else from the fallback
    build. The build directory the module lies in (its programs are beside
    it)."""
    if build is None and fallback is not None:
        try:
            importlib.import_module("groundlab")
        except ImportError:
            build = fallback
    if build is not None:
        path = str(Path(build).resolve() / "python")
        if path not in sys.path:
            sys.path.insert(0, path)
        os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [path, os.environ.get("PYTHONPATH")]))
    return Path(importlib.import_module("groundlab").__file__).resolve().parents[2]


def draw_command(random):
    """The command of a training episode, as key l draws it: the location
    uniform of three; the action push when a first draw of three is 0, else
    uniform of three (push 5 in 9, point and touch 2 in 9 each). random is a
    numpy Generator; (action, location) indices."""
    location = int(random.integers(3))
    first = int(random.integers(3))
    action = 2 if first == 0 else int(random.integers(3))
    return action, location


def greedy_replay(policy, settings, view="camera", watch=None):
    """Key m's nine episodes (100 greedy steps each, in its order) with
    policy (observation -> action) on the task of the settings: per
    command its reward sum, reward per step, whether some step found light
    contact with the target, and what had moved at the end. watch, when
    given, is called after every step as watch(env, action, location,
    reward, info), env rendering through view."""
    import groundlab

    episodes = []
    with groundlab.ArmEnv(learner=settings, episode="replay", view=view) as env:
        for action, location in COMMANDS:
            observation, _ = env.reset(options={"action": ACTIONS[action], "location": LOCATIONS[location]})
            total, touched = 0.0, False
            while True:
                observation, reward, terminated, truncated, info = env.step(policy(observation))
                total += reward  # in step order, as the task sums them
                touched = touched or info["touched"]
                if watch is not None:
                    watch(env, action, location, reward, info)
                if terminated or truncated:
                    break
            episodes.append({"action": action, "location": location, "reward": total,
                             "per_step": total / REPLAY_STEPS, "steps": info["steps"], "touched": bool(touched),
                             "target_moved": bool(info["target_moved"]), "others_moved": bool(info["others_moved"])})
    return episodes


def learner_settings(path):
    """The learner settings file as a dict (the task's rules and
    action_scale are what the baseline takes from it)."""
    return json.loads(Path(path).read_text())


def write_json(path, value):
    """Writes value as JSON, replacing path whole."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    scratch = path.with_name(path.name + ".partial")
    scratch.write_text(json.dumps(value, indent=1) + "\n")
    os.replace(scratch, path)


def rounded_budgets(budgets, run_episodes=RUN_EPISODES):
    """Each budget rounded up to whole runs of key l, ascending, without
    repeats: key l trains run_episodes episodes a run, and both learners
    get the same numbers of episodes."""
    if not budgets or any(b < 1 for b in budgets):
        raise ValueError("budgets must be positive whole numbers")
    return sorted({-(-b // run_episodes) * run_episodes for b in budgets})


def seeded_generator(seed, stream):
    """A NumPy generator of its own for one use (stream) of a seed."""
    return np.random.Generator(np.random.PCG64(np.random.SeedSequence([seed, stream])))
