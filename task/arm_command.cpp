/*
 * Builds zero vectors of three with a single 1.0 at the enumerator's number: middle gives 0, 1, 0.
 */
#include "task/arm_command.h"

namespace {

vector_owner one_hot(int index) {
  vector_owner v = make_vector(3);
  gsl_vector_set(v.get(), static_cast<std::size_t>(index), 1.0);
  return v;
}

}  // namespace

vector_owner one_hot_of(arm_action a) { return one_hot(index_of(a)); }
vector_owner one_hot_of(arm_location l) { return one_hot(index_of(l)); }
