// The texts that --help prints, for groundlab and each of its subcommands.
#pragma once

const char* options_help();
void run_help();
void sweep_help();
