#!/usr/bin/env python3
"""Filmstrips of a TD3 actor's greedy touch and push episodes, laid out as
groundlab-replay lays out CACLA's: ten frames (every tenth step of key m's
100) in two rows of five, seen by the onlooker.

    film.py --actor FILE [--learner FILE] --out DIR [--build DIR]

FILE is what td3.py --actor-out saved. The nine replay episodes run as
td3.py replays them at a budget (arm_runs.greedy_replay), so the rewards
are the ones its result recorded; the touch and push episodes are filmed.
The task rules are those the actor was trained under unless --learner
names a settings file.

Writes DIR/ACTION-LOCATION.png for touch and push at left, middle and
right. Without a font routine at hand (no imaging library is used) the
pictures carry no text: the captions (the episode's line, then per frame
its step, reward and hand-to-target distance) go to DIR/ACTION-LOCATION.md
beside each picture, and every figure to DIR/film.json.
"""

import argparse
import json
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import arm_runs  # noqa: E402  (first: one thread for NumPy and PyTorch)

import numpy as np  # noqa: E402

FILMED = ("touch", "push")
# groundlab-replay's filmstrip: a frame every tenth step, five to a row,
# white paper with 4-pixel margins.
FRAME_EVERY = 10
COLUMNS = 5
MARGIN = 4
PAPER = 255


def filmstrip(frames, columns=COLUMNS):
    """The frames (equal (H, W, 3) uint8 pictures) on one sheet, row by
    row, columns to a row."""
    if not frames:
        raise ValueError("no frames to draw")
    h, w = frames[0].shape[:2]
    cols = min(columns, len(frames))
    rows = -(-len(frames) // cols)
    sheet = np.full((MARGIN + rows * (h + MARGIN), MARGIN + cols * (w + MARGIN), 3), PAPER, np.uint8)
    for i, frame in enumerate(frames):
        x, y = MARGIN + i % cols * (w + MARGIN), MARGIN + i // cols * (h + MARGIN)
        sheet[y:y + h, x:x + w] = frame
    return sheet


def moved_of(episode):
    """What had left its place at the end, as the replay names it ("none"
    when nothing); the step's facts tell the target from the others."""
    moved = [name for name, fact in (("target", "target_moved"), ("others", "others_moved")) if episode[fact]]
    return ",".join(moved) or "none"


def title_of(episode):
    action, location = arm_runs.ACTIONS[episode["action"]], arm_runs.LOCATIONS[episode["location"]]
    return (f"{action} {location}: reward sum {episode['reward']:+.3f}, touched "
            f"{'yes' if episode['touched'] else 'no'}, moved {moved_of(episode)}")


def captions_markdown(title, picture, frames):
    lines = [title, "", f"![{title.split(':')[0]}]({picture})", "",
             f"Frames left to right, top row first ({COLUMNS} to a row):", "",
             "| frame | step | reward | hand to target |", "|---|---|---|---|"]
    lines += [f"| {i} | {f['step']} | {f['reward']:+.3f} | {f['hand_to_target']:.3f} m |"
              for i, f in enumerate(frames, 1)]
    return "\n".join(lines) + "\n"


def film(policy, settings, out):
    """Runs the nine replay episodes, films touch and push into out; the
    six films' figures, in key m's order."""
    import groundlab

    shots = {}

    def watch(env, action, location, reward, info):
        if arm_runs.ACTIONS[action] not in FILMED or info["steps"] % FRAME_EVERY:
            return
        # A copy: the next render must not draw over a kept frame.
        shots.setdefault((action, location), []).append(
            (np.array(env.render()), {"step": info["steps"], "reward": reward,
                                      "hand_to_target": info["hand_to_target"]}))

    episodes = arm_runs.greedy_replay(policy, settings, view="onlooker", watch=watch)
    out.mkdir(parents=True, exist_ok=True)
    films = []
    for e in episodes:
        if arm_runs.ACTIONS[e["action"]] not in FILMED:
            continue
        name = f"{arm_runs.ACTIONS[e['action']]}-{arm_runs.LOCATIONS[e['location']]}"
        pictures, frames = zip(*shots[(e["action"], e["location"])])
        title = title_of(e)
        scratch = out / f"{name}.png.partial"
        groundlab.write_png(scratch, filmstrip(list(pictures)))
        os.replace(scratch, out / f"{name}.png")
        (out / f"{name}.md").write_text(captions_markdown(title, f"{name}.png", frames))
        films.append({**e, "name": name, "moved": moved_of(e), "title": title, "picture": f"{name}.png",
                      "frames": list(frames)})
    return films


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--actor", required=True, help="actor file saved by td3.py --actor-out")
    parser.add_argument("--learner", help="learner settings file whose task rules apply (default: those the actor "
                                          "was trained under)")
    parser.add_argument("--out", required=True, help="directory of the filmstrips")
    parser.add_argument("--build", help="build directory of the module (default: where Python finds it)")
    args = parser.parse_args()
    arm_runs.find_module(args.build)
    import td3

    try:
        policy, saved = td3.load_actor(args.actor)
    except (OSError, RuntimeError, ValueError, KeyError) as e:
        sys.exit(f"film.py: {args.actor}: cannot load the actor ({e})")
    settings = arm_runs.learner_settings(args.learner) if args.learner else saved["settings"]
    out = Path(args.out)
    films = film(policy, settings, out)
    arm_runs.write_json(out / "film.json", {
        "actor": str(Path(args.actor).resolve()), "seed": saved["seed"], "episodes": saved["episodes"],
        "settings": args.learner or "as trained", "view": "onlooker", "frame_every": FRAME_EVERY,
        "columns": COLUMNS, "films": films})
    for f in films:
        print(f"{f['title']}  ({out / f['picture']})")


if __name__ == "__main__":
    main()
