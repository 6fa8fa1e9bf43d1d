// The scene classifier of keys "r" and "t" (layers 1501, 50, 3, logistic)
// kept in "save/". Each reads its data sets from fixed paths in the working
// directory and checks all of them before it writes anything.
#pragma once

// Key "t": evaluates the scene classifier in "save/" and exports its hidden layer.
void mlp_m1();
// Key "r": writes a freshly initialised scene classifier into "save/".
void mlp_reset();
