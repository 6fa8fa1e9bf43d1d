// The echo state network language experiments, one per menu key. Each reads
// its data sets, builds one network, trains it or loads its weights, drives
// it over the data and writes outputs, teacher values and weights as matrix
// text files. A missing or malformed input gives one error line and no
// result file is written.
#pragma once

#include "experiments/records/run_record.h"

// Key "1": scene representations (./lang/lang_hidden_1.txt) to query words.
void esn_lang_1(random_source& random, run_record& record);

// Key "3": 40-unit hidden activity (./lang/lang_hidden_3.txt) to a class per step.
void esn_lang_3(random_source& random, run_record& record);

// Key "9": scene inputs (input.txt) to the answering table location, trained
// on the first 151 scenes and tested on the other 65.
void esn_lingv(random_source& random, run_record& record);

// Key "5": the actor's activity during the three actions joined with the
// scene representation, driven through the network stored in ./esn/.
void esn_lang_randstart(random_source& random, run_record& record);
