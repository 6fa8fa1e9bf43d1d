/*
 * Scores test and training outputs against their targets, then records and prints both rates. The
 * scores are taken on the matrices as handed over; run_classifier passes them through
 * winner_take_all first.
 */
#include "experiments/perceptrons/success_report.h"

#include "experiments/records/run_record.h"
#include "numerics/scoring.h"

#include <nlohmann/json.hpp>
#include <cstdio>

void success_report(const gsl_matrix* test_des, const gsl_matrix* test_out, const gsl_matrix* train_des,
                    const gsl_matrix* train_out, run_record& record) {
  const double test_success = success_rate(test_des, test_out);
  const double training_success = success_rate(train_des, train_out);
  record.figure("test_success", test_success);
  record.figure("training_success", training_success);
  std::printf("Testovacia uspesnost: %f \n", test_success);
  std::printf("Trenovacia uspesnost: %f \n", training_success);
}
