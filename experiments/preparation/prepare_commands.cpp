/*
 * Picks the registry entries that have neither a key nor a program, once on the first call,
 * keeping the registry's order.
 */
#include "experiments/preparation/prepare_commands.h"

#include "experiments/experiment_registry.h"

const std::vector<prepare_command>& prepare_commands() {
  static const std::vector<prepare_command> commands = [] {
    std::vector<prepare_command> list;
    for (const experiment& e : experiments())
      if (!e.key && !e.program) list.push_back({e.name, e.summary, e.help, e.usage, e.run});
    return list;
  }();
  return commands;
}
