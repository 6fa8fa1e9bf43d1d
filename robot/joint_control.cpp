/*
 * Carries out joint moves and joint readings on the control boards, and blocks until a move is
 * over. part_set and arm_move both start their motion through command_build, then poll the board
 * with a clock delay in each round. They differ in how they end: part_set waits for the board to
 * report completion, while arm_move also stops on a stall and can hold the arm at a touch. A
 * rejected target prints an error and moves nothing; a board that does not answer goes through
 * no_reply, which marks the link lost.
 */
#include "robot/robot_body.h"
#include "numerics/failure_line.h"
#include "stage/stage.h"

#include <cmath>
#include <cstdio>

// The range test comes first because it guards the index into boards_. A closed board is only
// reported here and does not mark the link lost, so the other parts stay usable.
control_board* robot_body::board_get(int part, const char* operation) {
  if (part < 0 || part > 3 || !boards_[part]) {
    failure_line("ERROR: no control board for part %d (%s)\n", part, operation);
    return nullptr;
  }
  return boards_[part].get();
}

int robot_body::axes_get(control_board* board, int part) {
  int nj = 0;
  if (!board->getAxes(&nj) || nj < 0) {
    no_reply("control board " + getPort(part));
    return -1;
  }
  return nj;
}

// On success, board and command are filled for the caller, whose wait needs both. The target may
// be shorter than the board but not longer, and an empty one must be refused by the caller
// beforehand.
bool robot_body::command_build(const gsl_vector* target, int part, const char* operation,
                              control_board*& board, std::vector<double>& command) {
  board = board_get(part, operation);
  if (!board) return false;
  const int nj = axes_get(board, part);
  if (nj < 0) return false;
  if (target->size > static_cast<std::size_t>(nj)) {
    failure_line("ERROR: target of %zu joints for part %d of %d joints (%s)\n", target->size, part, nj,
                 operation);
    return false;
  }
  // The command covers the whole board, so joints beyond the target are driven to 0 rather than
  // left where they are: 7 values on a board of 16 joints send the last nine to 0.
  command.assign(static_cast<std::size_t>(nj), 0.0);
  for (std::size_t i = 0; i < target->size; ++i) {
    command[i] = gsl_vector_get(target, i);
    // A nan would pass every clamp on the way to the simulator's joints.
    if (!std::isfinite(command[i])) {
      failure_line("ERROR: joint target %zu for part %d is %g, not a finite number (%s)\n", i, part, command[i],
                   operation);
      return false;
    }
  }
  if (!board->positionMove(command.data())) {
    no_reply("control board " + getPort(part));
    return false;
  }
  return true;
}

void robot_body::part_set(const gsl_vector* target, int part) {
  if (target == nullptr || target->size == 0) {
    failure_line("ERROR: EMPTY VECTOR(part_set)");
    return;
  }
  control_board* board = nullptr;
  std::vector<double> command;
  if (!command_build(target, part, "part_set", board, command)) return;
  // Polled without a time limit while the board answers; a lost simulator
  // ends the wait so the experiment can stop.
  bool done = false;
  do {
    if (!board->checkMotionDone(&done)) {
      no_reply("control board " + getPort(part));
      return;
    }
    // The delay also runs after the poll that reports completion, so a successful move takes at
    // least 0.1 s of clock time.
    clock().delay(0.1);
  } while (!done && !link_lost());
}

void robot_body::arm_set(const gsl_vector* target, int part) { arm_move(target, part, false); }

void robot_body::arm_set_until_touch(const gsl_vector* target, int part) { arm_move(target, part, true); }

// Compares two encoder readings 0.05 s apart in each round. Finishing, stalling or a lost link
// returns directly; a break means the board failed to answer and leads to the no_reply at the end.
void robot_body::arm_move(const gsl_vector* target, int part, bool until_touch) {
  if (target == nullptr || target->size == 0) {
    failure_line("ERROR: EMPTY VECTOR(arm_set)");
    return;
  }
  control_board* board = nullptr;
  std::vector<double> command;
  if (!command_build(target, part, "arm_set", board, command)) return;
  const std::size_t nj = command.size();
  std::vector<double> a(nj), b(nj);
  for (;;) {
    if (!board->getEncoders(a.data())) break;
    b = a;
    clock().delay(0.05);
    bool done = false;
    if (!board->checkMotionDone(&done) || !board->getEncoders(a.data())) break;
    // A guarded move holds the joints where the skin first felt contact.
    if (until_touch && !done && touch_get() != 0) {
      // Clearing the flag makes this happen once: the joints' current angles become the new
      // target, and the loop goes on as a plain move until that hold is done or still.
      until_touch = false;
      if (!board->positionMove(a.data())) break;
      continue;
    }
    double s = 0.0;
    // Mean absolute change per joint, in degrees. With 16 joints the move counts as stalled once
    // the changes sum to less than 0.016. The division is sound because command_build refuses a
    // non-empty target on a board without joints.
    for (std::size_t j = 0; j < nj; ++j) s += std::fabs(b[j] - a[j]);
    // The stall test: a motion that cannot reach its target ends here.
    if (done || s / static_cast<double>(nj) < 0.001) return;
    if (link_lost()) return;
  }
  no_reply("control board " + getPort(part));
}

vector_owner robot_body::arm_get(int part, int n) {
  if (n <= 0) {
    failure_line("ERROR: nJoints <= VECTOR(arm_get)");
    return nullptr;
  }
  control_board* board = board_get(part, "arm_get");
  if (!board) return nullptr;
  const int nj = axes_get(board, part);
  if (nj < 0) return nullptr;
  if (n > nj) {
    failure_line("ERROR: %d joints asked of part %d of %d joints (arm_get)\n", n, part, nj);
    return nullptr;
  }
  // Sized for the whole board and not for n, since getEncoders is told no length; only the first n
  // values are handed out.
  std::vector<double> values(static_cast<std::size_t>(nj));
  if (!board->getEncoders(values.data())) {
    no_reply("control board " + getPort(part));
    return nullptr;
  }
  vector_owner result = make_vector(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) gsl_vector_set(result.get(), i, values[i]);
  return result;
}

// Only seven joints have a home angle; command_build sends the rest of the arm's joints to 0.
void robot_body::arm_home(int part) {
  vector_owner target = make_vector(7);
  for (std::size_t i = 0; i < 7; ++i) gsl_vector_set(target.get(), i, home_arm[i]);
  arm_set(target.get(), part);
}

void robot_body::posture_set() {
  vector_owner h = make_vector(5), t = make_vector(3);
  for (std::size_t i = 0; i < 5; ++i) gsl_vector_set(h.get(), i, home_head[i]);
  for (std::size_t i = 0; i < 3; ++i) gsl_vector_set(t.get(), i, home_torso[i]);
  // part_set blocks, so the torso starts only after the head's wait has ended.
  part_set(h.get(), 0);
  part_set(t.get(), 1);
}
