#!/usr/bin/env python3
"""TD3 on the arm's task: one deterministic policy for all nine commands
(the command is in the observation, as CACLA's actor sees it), trained on
groundlab.ArmEnv's training episodes under the task rules of a learner
settings file, the commands drawn as key l draws them, and replayed greedy
as key m replays at each budget.

    td3.py --seed S --budgets 300,600 [--learner FILE] [--set NAME=VALUE ...] [--actor-out FILE] --out FILE

TD3: twin critics whose smaller target value is the bootstrap, target
networks that follow the trained ones slowly, an actor updated every
policy_delay critic updates, target actions smoothed with clipped noise, a
replay buffer of every step; one update per environment step. Everything
runs on the CPU on one thread, seeded: the same seed gives the same
figures.

The result file holds every training episode (action, location, reward
sum, learning steps), and per budget the nine greedy episodes and the CPU
seconds the training had taken by then (the greedy replays not counted).
--actor-out saves the actor as the largest budget left it (load_actor gives
it back; film.py films its greedy episodes).
"""

import argparse
import json
import math
import os
import pickle
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import arm_runs  # noqa: E402  (first: one thread for NumPy and PyTorch)

import numpy as np  # noqa: E402
import torch  # noqa: E402
from torch import nn  # noqa: E402

torch.set_num_threads(1)
try:
    torch.set_num_interop_threads(1)
except RuntimeError:  # set once per process; a second caller finds it set
    pass

# TD3's usual defaults, with the two that count time in steps scaled to this
# task's short episodes (75 learning steps under the recommended settings,
# where the benchmarks the defaults come from run 1,000):
# - gamma 0.9 instead of 0.99: 0.99 looks about 100 steps ahead, a tenth of
#   a 1,000-step episode; a tenth of 75 steps is 7.5 (gamma 0.87). 0.9 looks
#   10 steps ahead, which covers a whole reach: at action_scale 0.3 a joint
#   crosses its range in 7 steps.
# - warm-up of uniform random actions: 25 episodes (1,875 steps) instead of
#   25,000 steps, i.e. the same 25 episodes.
# The rest as usual: 256-256 ReLU networks for the actor (tanh output) and
# each critic, Adam at 3e-4, batches of 256, soft target updates with tau
# 0.005, the actor and the targets updated every second critic update,
# target policy noise 0.2 clipped at 0.5, exploration noise 0.1 (actions
# lie in -1 .. 1), a replay buffer of 10^6 steps (more than 6,000 episodes
# can fill, so nothing is ever dropped).
DEFAULTS = {
    "hidden": 256,
    "actor_rate": 3e-4,
    "critic_rate": 3e-4,
    "batch": 256,
    "gamma": 0.9,
    "tau": 0.005,
    "policy_delay": 2,
    "policy_noise": 0.2,
    "noise_clip": 0.5,
    "exploration_noise": 0.1,
    "warmup_episodes": 25,
    "buffer": 1_000_000,
}
ACTION_SIZE = 4
# A training episode's steps at most: the budget, or fewer when it is spoilt.
TAIL_STEPS = 7

# Streams of the seed's random numbers, one generator each.
COMMAND_STREAM, EXPLORATION_STREAM, SAMPLE_STREAM = 0, 1, 2


# What an actor file holds beside the weights, so that a mix-up is refused.
ACTOR_FORMAT = "groundlab-td3-actor-1"


def network(inputs, hidden, outputs, last=None):
    layers = [nn.Linear(inputs, hidden), nn.ReLU(), nn.Linear(hidden, hidden), nn.ReLU(), nn.Linear(hidden, outputs)]
    if last is not None:
        layers.append(last)
    return nn.Sequential(*layers)


def actor_network(observation_size, hidden):
    return network(observation_size, hidden, ACTION_SIZE, nn.Tanh())


def greedy_action(actor, observation):
    """The actor's action for one observation (float64, as ArmEnv takes
    it). Training and a loaded actor both act through this, so that the
    same weights give the same episodes bit for bit."""
    with torch.no_grad():
        return actor(torch.as_tensor(observation, dtype=torch.float32)).numpy().astype(np.float64)


def save_actor(path, actor, observation_size, hidden, settings, seed, episodes):
    """Writes the actor's weights with what rebuilds it (observation and
    hidden sizes) and the task it learnt (the learner settings, the seed,
    the episodes trained), replacing path whole."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    scratch = path.with_name(path.name + ".partial")
    # The settings as JSON text: PyTorch's weights-only reader (1.13) takes
    # no plain floats.
    torch.save({"format": ACTOR_FORMAT, "observation_size": observation_size, "hidden": hidden,
                "action_size": ACTION_SIZE, "settings": json.dumps(settings), "seed": seed, "episodes": episodes,
                "state_dict": {k: v.detach().clone() for k, v in actor.state_dict().items()}}, scratch)
    os.replace(scratch, path)


def load_actor(path):
    """The actor save_actor wrote: (policy, saved) where policy maps an
    observation to an action and saved holds the file's other entries."""
    # weights_only: the file is read as data, no pickled code runs.
    try:
        saved = torch.load(path, map_location="cpu", weights_only=True)
    except pickle.UnpicklingError as e:
        raise ValueError(f"{path}: not a TD3 actor saved by td3.py --actor-out ({e})") from None
    if not isinstance(saved, dict) or saved.get("format") != ACTOR_FORMAT:
        raise ValueError(f"{path}: not a TD3 actor saved by td3.py --actor-out")
    actor = actor_network(saved["observation_size"], saved["hidden"])
    actor.load_state_dict(saved.pop("state_dict"))
    actor.eval()
    saved["settings"] = json.loads(saved["settings"])
    return (lambda observation: greedy_action(actor, observation)), saved


class ReplayBuffer:
    """Steps (s, a, r, s', not terminated) in preallocated float32 arrays;
    the oldest are overwritten once it is full."""

    def __init__(self, capacity, observation_size):
        self.capacity, self.size, self.next = capacity, 0, 0
        self.observation = np.zeros((capacity, observation_size), np.float32)
        self.action = np.zeros((capacity, ACTION_SIZE), np.float32)
        self.reward = np.zeros((capacity, 1), np.float32)
        self.following = np.zeros((capacity, observation_size), np.float32)
        self.going_on = np.zeros((capacity, 1), np.float32)

    def add(self, observation, action, reward, following, terminated):
        i = self.next
        self.observation[i], self.action[i], self.reward[i] = observation, action, reward
        self.following[i], self.going_on[i] = following, 0.0 if terminated else 1.0
        self.next = (i + 1) % self.capacity
        self.size = min(self.size + 1, self.capacity)

    def sample(self, count, random):
        i = random.integers(0, self.size, count)
        return tuple(torch.from_numpy(a[i]) for a in
                     (self.observation, self.action, self.reward, self.following, self.going_on))


class TD3:
    def __init__(self, observation_size, hyper, seed):
        self.hyper = hyper
        torch.manual_seed(seed)
        self.noise = torch.Generator().manual_seed(seed)
        hidden = hyper["hidden"]
        self.actor = actor_network(observation_size, hidden)
        self.critics = nn.ModuleList([network(observation_size + ACTION_SIZE, hidden, 1) for _ in range(2)])
        self.actor_target = actor_network(observation_size, hidden)
        self.critic_targets = nn.ModuleList([network(observation_size + ACTION_SIZE, hidden, 1) for _ in range(2)])
        self.actor_target.load_state_dict(self.actor.state_dict())
        self.critic_targets.load_state_dict(self.critics.state_dict())
        for p in list(self.actor_target.parameters()) + list(self.critic_targets.parameters()):
            p.requires_grad_(False)
        self.actor_optimiser = torch.optim.Adam(self.actor.parameters(), lr=hyper["actor_rate"])
        self.critic_optimiser = torch.optim.Adam(self.critics.parameters(), lr=hyper["critic_rate"])
        self.updates = 0

    def act(self, observation):
        """The policy's action for one observation (float64, as ArmEnv takes it)."""
        return greedy_action(self.actor, observation)

    def update(self, batch):
        h = self.hyper
        observation, action, reward, following, going_on = batch
        with torch.no_grad():
            noise = (torch.randn(action.shape, generator=self.noise) * h["policy_noise"]).clamp(
                -h["noise_clip"], h["noise_clip"])
            next_action = (self.actor_target(following) + noise).clamp(-1.0, 1.0)
            pair = torch.cat([following, next_action], 1)
            next_value = torch.min(self.critic_targets[0](pair), self.critic_targets[1](pair))
            target = reward + going_on * h["gamma"] * next_value
        pair = torch.cat([observation, action], 1)
        critic_loss = sum(nn.functional.mse_loss(c(pair), target) for c in self.critics)
        self.critic_optimiser.zero_grad()
        critic_loss.backward()
        self.critic_optimiser.step()
        self.updates += 1
        if self.updates % h["policy_delay"]:
            return
        actor_loss = -self.critics[0](torch.cat([observation, self.actor(observation)], 1)).mean()
        self.actor_optimiser.zero_grad()
        actor_loss.backward()
        self.actor_optimiser.step()
        with torch.no_grad():
            for net, target_net in ((self.actor, self.actor_target), (self.critics, self.critic_targets)):
                for p, q in zip(net.parameters(), target_net.parameters()):
                    q.mul_(1.0 - h["tau"]).add_(p, alpha=h["tau"])


def train(seed, budgets, settings, hyper=None, progress=None, actor_out=None):
    """TD3 for the largest budget's episodes; the result dict (see the
    module's description). settings: a learner settings dict whose task
    rules and action_scale apply; hyper: changes to DEFAULTS; actor_out: a
    file for the actor at the end (saving draws no random numbers, so the
    run is the same with or without it)."""
    import groundlab

    hyper = {**DEFAULTS, **(hyper or {})}
    unknown = set(hyper) - set(DEFAULTS)
    if unknown:
        raise ValueError(f"unknown TD3 setting {sorted(unknown)[0]!r}")
    budgets = sorted(set(int(b) for b in budgets))
    torch.use_deterministic_algorithms(True)
    commands = arm_runs.seeded_generator(seed, COMMAND_STREAM)
    exploration = arm_runs.seeded_generator(seed, EXPLORATION_STREAM)
    sampling = arm_runs.seeded_generator(seed, SAMPLE_STREAM)

    env = groundlab.ArmEnv(learner=settings, episode="training")
    episode_steps = env.settings["episode_steps"]
    agent = TD3(env.observation_size, hyper, seed)
    buffer = ReplayBuffer(min(hyper["buffer"], budgets[-1] * (episode_steps + TAIL_STEPS)), env.observation_size)
    warmup_steps = hyper["warmup_episodes"] * episode_steps

    episodes, evaluations, cpu, steps = [], [], 0.0, 0
    for n in range(1, budgets[-1] + 1):
        start = time.process_time()
        action_index, location_index = arm_runs.draw_command(commands)
        observation, _ = env.reset(options={"action": arm_runs.ACTIONS[action_index],
                                            "location": arm_runs.LOCATIONS[location_index]})
        total, count = 0.0, 0
        while True:
            if steps < warmup_steps:
                action = exploration.uniform(-1.0, 1.0, ACTION_SIZE)
            else:
                action = agent.act(observation) + exploration.normal(0.0, hyper["exploration_noise"], ACTION_SIZE)
                action = np.clip(action, -1.0, 1.0)
            following, reward, terminated, truncated, _ = env.step(action)
            buffer.add(observation, action, reward, following, terminated)
            observation = following
            total += reward
            count += 1
            steps += 1
            if steps >= warmup_steps and buffer.size >= hyper["batch"]:
                agent.update(buffer.sample(hyper["batch"], sampling))
            if terminated or truncated:
                break
        episodes.append([action_index, location_index, total, count])
        cpu += time.process_time() - start
        if n in budgets:
            greedy = arm_runs.greedy_replay(agent.act, settings)
            evaluations.append({"episodes": n, "cpu_seconds": cpu, "greedy": greedy})
            if progress:
                progress(f"td3 seed {seed}: {n} episodes, {cpu:.1f} s CPU, greedy per step "
                         + " ".join(f"{g['per_step']:+.3f}" for g in greedy))
    env.close()
    if actor_out is not None:
        save_actor(actor_out, agent.actor, env.observation_size, hyper["hidden"], settings, seed, budgets[-1])
    return {"learner": "td3", "seed": seed, "settings": env.settings, "hyper": hyper, "episodes": episodes,
            "budgets": evaluations}


def parse_setting(text):
    name, sep, value = text.partition("=")
    if not sep or name not in DEFAULTS:
        raise argparse.ArgumentTypeError(f"expected NAME=VALUE with NAME one of {', '.join(DEFAULTS)}: {text!r}")
    number = float(value)
    if not math.isfinite(number):
        raise argparse.ArgumentTypeError(f"{name} must be finite: {value!r}")
    return name, int(number) if isinstance(DEFAULTS[name], int) else number


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--budgets", required=True, help="episode counts at which to replay greedy, e.g. 300,600")
    parser.add_argument("--learner", default=str(arm_runs.RECOMMENDED),
                        help="learner settings file whose task rules apply (default: the recommended settings)")
    parser.add_argument("--set", type=parse_setting, action="append", default=[], metavar="NAME=VALUE",
                        help="a TD3 setting other than its default (" + ", ".join(DEFAULTS) + ")")
    parser.add_argument("--build", help="build directory of the module (default: where Python finds it)")
    parser.add_argument("--actor-out", metavar="FILE",
                        help="save the trained actor here at the end of the largest budget (PyTorch file)")
    parser.add_argument("--out", required=True, help="result file (JSON)")
    args = parser.parse_args()
    arm_runs.find_module(args.build)
    budgets = [int(b) for b in args.budgets.split(",")]
    result = train(args.seed, budgets, arm_runs.learner_settings(args.learner), dict(args.set),
                   progress=lambda line: print(line, flush=True), actor_out=args.actor_out)
    arm_runs.write_json(args.out, result)


if __name__ == "__main__":
    main()
