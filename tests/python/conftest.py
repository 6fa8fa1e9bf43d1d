"""What the tests of the Python module share: the programs of the build the
module was made in, and workspaces trained by them.

ctest runs these tests with PYTHONPATH at the build's python/ directory; by
hand: PYTHONPATH=BUILD/python python3 -m pytest -p no:cacheprovider tests/python
"""

import os
import subprocess
from pathlib import Path

import pytest

import groundlab

SOURCE = Path(__file__).resolve().parents[2]
RECOMMENDED = SOURCE / "studies" / "recommended-learner.json"
COMMANDS = [(a, l) for a in ("point", "touch", "push") for l in ("left", "middle", "right")]


def pytest_configure(config):
    config.addinivalue_line("markers", "end_to_end: trains a workspace with the programs (seconds each)")


def program(name):
    """A program of the build the module comes from (or the one the
    environment names, as ctest does)."""
    variable = {"groundlab": "GROUNDLAB_BINARY", "groundlab-prepare": "GROUNDLAB_PREPARE_BINARY",
                "groundlab-replay": "GROUNDLAB_REPLAY_BINARY"}[name]
    path = Path(os.environ.get(variable) or Path(groundlab.__file__).resolve().parents[2] / name)
    if not path.is_file():
        pytest.skip(f"{name} is not beside the module (set {variable})")
    return str(path)


def run(args, cwd, check=True):
    """Runs a program without input; its completed process."""
    done = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          env={**os.environ, "OPENBLAS_NUM_THREADS": "1"}, timeout=600)
    if check and done.returncode != 0:
        raise AssertionError(f"{args} ended with {done.returncode}:\n{done.stdout[-2000:]}\n{done.stderr[-2000:]}")
    return done


@pytest.fixture(scope="session", params=["written-design", "recommended"])
def trained_workspace(request, tmp_path_factory):
    """A workspace where key l trained once (seed 3) and key m replayed
    (seed 4), under the written design or the recommended settings, and
    groundlab-replay filmed the replay."""
    workspace = tmp_path_factory.mktemp(request.param) / "workspace"
    run([program("groundlab-prepare"), "workspace", str(workspace)], cwd=workspace.parent)
    learner = ["--learner", str(RECOMMENDED)] if request.param == "recommended" else []
    run([program("groundlab"), "--seed", "3", *learner, "run", "cacla-train"], cwd=workspace)
    run([program("groundlab"), "--seed", "4", "run", "cacla-replay"], cwd=workspace)
    (workspace / "replay.out").write_text(run([program("groundlab-replay")], cwd=workspace).stdout)
    return workspace
