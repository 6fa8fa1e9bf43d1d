"""groundlab from Python: the robot's right arm on the built-in world as an
environment with the gymnasium interface, the actor a workspace's learner
trained, the yardstick of what the arm can reach, and the records of
results.jsonl.

    import groundlab
    env = groundlab.ArmEnv(action="touch", location="middle")
    observation, info = env.reset(seed=1)
    observation, reward, terminated, truncated, info = env.step(env.action_space.sample())

The details, the errors raised and why two environments do not meet:
docs/python.md.
"""

import numpy as np

from . import _core
from ._core import Actor, arm_oracle, load_actor, read_results
from .png import write_png
from .spaces import Box, box

__all__ = ["ArmEnv", "Actor", "Box", "arm_oracle", "load_actor", "read_results", "write_png"]


def _observation_bounds(size):
    """Bounds of the learner's state: joints 0 to 3 (-1 .. 1), the location's
    and the action's one-hot (0 .. 1), the touch reading (0 .. 1), with 15
    values the target's position minus the hand's (metres, unbounded), and
    the bias -1."""
    low = [-1.0] * 4 + [0.0] * 7
    high = [1.0] * 4 + [1.0] * 7
    if size == 15:
        low += [-np.inf] * 3
        high += [np.inf] * 3
    return np.array(low + [-1.0]), np.array(high + [-1.0])


class ArmEnv(_core.ArmEnv):
    """The arm's task: point at, touch or push the object at a table location.

    ArmEnv(action="touch", location="middle", learner=None, seed=None,
           episode="training", view="camera")

    learner: a learner settings file's path or a dict of its fields (the
    task's rules and action_scale apply; None: the written design).
    episode: "training" (the settings' episode_steps, cut short when spoilt,
    ended by light contact under the contact rules that end it) or "replay"
    (100 greedy steps, as key m runs them). view: what render() shows, the
    robot's "camera" or the replay filmstrips' "onlooker".

    An action is the actor's output: 4 values in -1 .. 1 that action_scale
    turns into the change of joints 0 to 3 (normalised units); an
    observation is the learner's state, 12 values (15 with the state
    "joints+hand-to-target").
    """

    metadata = {"render_modes": ["rgb_array"]}
    render_mode = "rgb_array"
    reward_range = (-1.0, 1.0)
    spec = None

    def __init__(self, action="touch", location="middle", learner=None, seed=None, *, episode="training",
                 view="camera"):
        super().__init__(action, location, learner, episode, view)
        low, high = _observation_bounds(self.observation_size)
        self.observation_space = box(low, high)
        self.action_space = box(-np.ones(4), np.ones(4))
        self._seed(seed)

    def _seed(self, seed):
        self.np_random = np.random.default_rng(seed)
        self.action_space.seed(seed)
        self.observation_space.seed(None if seed is None else seed + 1)

    def reset(self, seed=None, options=None):
        """A fresh scene and episode: (observation, info). seed reseeds
        np_random and the action space's sampler; options may name another
        "action" and "location", which stay for the resets after."""
        if seed is not None:
            self._seed(seed)
        return self._reset(options)

    @property
    def unwrapped(self):
        return self

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __repr__(self):
        state = "closed" if self.closed else f"{self.action} {self.location}, {self.episode} episodes"
        return f"<groundlab.ArmEnv {state}>"
