// The two closing lines of a classifier run: its test and training success,
// printed and noted as figures of the run.
#pragma once

#include "experiments/records/run_record.h"

#include <gsl/gsl_matrix.h>

void success_report(const gsl_matrix* test_des, const gsl_matrix* test_out, const gsl_matrix* train_des,
                    const gsl_matrix* train_out, run_record& record);
