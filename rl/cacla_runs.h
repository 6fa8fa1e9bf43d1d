// The three runs of the learner: training (key "l"), replay of the learnt
// policy (key "m") and recording of the actor's hidden layer during the
// replay (key "h"). All start from the weights in "./cacla/actor/" and
// "./cacla/critic/" (see cacla_weights_load: a damaged directory stops the
// run before it writes anything); only training writes them back.
#pragma once

#include "rl/cacla.h"
#include "rl/cacla_episode.h"

#include <vector>

// 300 training episodes of random commands; saves both networks (with the
// settings) every 10 episodes and at the end, appends one line per episode
// to "./m2/rewardc.txt".
void cacla_train(cacla& learner);
// cacla_train, adding the record of each episode written to
// "./m2/rewardc.txt" to episodes.
void cacla_train_noting(cacla& learner, std::vector<arm_episode_record>& episodes);
// The nine commands in order, 100 greedy steps each; one line per episode
// in "./m2/reward.txt" (action, location, sum of the step rewards).
void cacla_test(cacla& learner);
// cacla_test, adding each episode written to "./m2/reward.txt" to episodes.
void cacla_test_noting(cacla& learner, std::vector<arm_episode_record>& episodes);
// The replay of cacla_test, recording the actor's hidden layer of every step
// into "./lang/lang_hidden_3_randstart.txt" (40 x 900) and the action of
// every step into "./lang/lang_desired_3_randstart.txt" (3 x 900).
void cacla_lang(cacla& learner);
