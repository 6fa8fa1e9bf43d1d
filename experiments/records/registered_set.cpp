/*
 * Builds a result set from an experiment's registered writes; an unknown name gives no targets.
 */
#include "experiments/records/registered_set.h"

#include "experiments/experiment_registry.h"

result_set registered_set(const std::string& experiment_name) {
  const experiment* e = experiment_by_name(experiment_name);
  return {experiment_name, "./" + experiment_name + ".journal", e ? e->writes : std::vector<std::string>{}};
}
