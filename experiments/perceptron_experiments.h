// The perceptron experiments behind keys "7", "w", "t", "r", "a" and "p".
// Each reads its data sets from fixed paths in the working directory and
// checks all of them before it writes anything.
#pragma once

// Key "7": scene-code classifier on "./experimental/".
void mlp_experimental();
// Key "w": hidden representations to query words on "./lang/".
void mlp_lang();
// Key "t": evaluates the scene classifier in "save/" and exports its hidden layer.
void mlp_m1();
// Key "r": writes a freshly initialised scene classifier into "save/".
void mlp_reset();
// Key "a": offline actor fits for growing hidden layers on "./critic/5905/".
void train_actor_offline();
// Key "p": offline critic fits for growing hidden layers on "./critic/5905/".
void train_critic_offline();
