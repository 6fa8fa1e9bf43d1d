// The files of the working directory, one table for every program. The
// names are the data sets' own and reach records, messages and the
// pictures' captions as spelt here, "./" and all. A constant is named after
// its path: the folder, then the file's name without its extension.
#pragma once

// The record of every run, and the pipeline's report of its steps.
inline constexpr char results_log_path[] = "results.jsonl";
inline constexpr char results_report_file[] = "results.md";

// The scene data set of key "g", the scene classifier trained on it in
// save/, the picture of the table, and the last evaluation's matrices of
// keys "t" and "9".
inline constexpr char top_input_file[] = "input.txt";
inline constexpr char top_desired_file[] = "desired.txt";
inline constexpr char top_command_desc_file[] = "command_desc.txt";
inline constexpr char top_table_picture[] = "table.png";
inline constexpr char top_save_dir[] = "save/";
inline constexpr char top_train_out_file[] = "train_out.txt";
inline constexpr char top_train_des_file[] = "train_des.txt";
inline constexpr char top_train_in_file[] = "train_in.txt";
inline constexpr char top_test_out_file[] = "test_out.txt";
inline constexpr char top_test_des_file[] = "test_des.txt";
inline constexpr char top_test_in_file[] = "test_in.txt";
inline constexpr char top_test_out_max_file[] = "test_out_max.txt";

// The steps that the last training run of key "l" logged.
inline constexpr char top_critic_input_file[] = "./critic_input.txt";
inline constexpr char top_critic_desired_file[] = "./critic_desired.txt";
inline constexpr char top_actor_input_file[] = "./actor_input.txt";
inline constexpr char top_actor_desired_file[] = "./actor_desired.txt";

// The learner's two networks and the settings they were trained with.
inline constexpr char cacla_dir[] = "./cacla/";
inline constexpr char actor_weights_dir[] = "./cacla/actor/";
inline constexpr char critic_weights_dir[] = "./cacla/critic/";
inline constexpr char cacla_settings_file[] = "./cacla/settings.json";
// Lists the renames of a save in progress; a save killed half-way is
// completed from it before the weights are next read.
inline constexpr char cacla_weights_journal[] = "./cacla/weights.journal";

// The learner's episodes: rewards of training (key "l") and of the replay
// (key "m"), and the logs of its outputs and states.
inline constexpr char m2_dir[] = "./m2/";
inline constexpr char m2_rewardc_file[] = "./m2/rewardc.txt";
inline constexpr char m2_reward_file[] = "./m2/reward.txt";
inline constexpr char m2_output_file[] = "./m2/output.txt";
inline constexpr char m2_state_file[] = "./m2/state.txt";

// The scene classifier's evaluation log (key "t").
inline constexpr char m1_error_file[] = "./m1/error.txt";

// The language data sets: the scene classifier's hidden layer and the query
// words (key "t"), their perceptron's copy and run (key "w"), the actor's
// activity and actions (key "h"), and the reservoirs' results (keys "1",
// "3" and "5").
inline constexpr char lang_dir[] = "./lang/";
inline constexpr char lang_lang_hidden_1_file[] = "./lang/lang_hidden_1.txt";
inline constexpr char lang_lang_desired_1_file[] = "./lang/lang_desired_1.txt";
inline constexpr char lang_hidden_1_file[] = "./lang/hidden_1.txt";
inline constexpr char lang_desired_1_file[] = "./lang/desired_1.txt";
inline constexpr char lang_error_file[] = "./lang/error.txt";
inline constexpr char lang_test_out_max_file[] = "./lang/test_out_max.txt";
inline constexpr char lang_save_dir[] = "./lang/save/";
inline constexpr char lang_lang_hidden_3_randstart_file[] = "./lang/lang_hidden_3_randstart.txt";
inline constexpr char lang_lang_desired_3_randstart_file[] = "./lang/lang_desired_3_randstart.txt";
inline constexpr char lang_lang_hidden_3_file[] = "./lang/lang_hidden_3.txt";
inline constexpr char lang_lang_desired_3_file[] = "./lang/lang_desired_3.txt";
inline constexpr char lang_desired_file[] = "./lang/desired.txt";
inline constexpr char lang_states_file[] = "./lang/states.txt";
inline constexpr char lang_out_1_file[] = "./lang/out_1.txt";
inline constexpr char lang_des_1_file[] = "./lang/des_1.txt";
inline constexpr char lang_res_1_file[] = "./lang/res_1.txt";
inline constexpr char lang_wout_1_file[] = "./lang/wout_1.txt";
inline constexpr char lang_out_3_file[] = "./lang/out_3.txt";
inline constexpr char lang_des_3_file[] = "./lang/des_3.txt";
inline constexpr char lang_res_3_file[] = "./lang/res_3.txt";
inline constexpr char lang_wout_3_file[] = "./lang/wout_3.txt";
inline constexpr char lang_out_13_randstart_file[] = "./lang/out_13_randstart.txt";
inline constexpr char lang_out_max_randstart_file[] = "./lang/out_max_randstart.txt";
inline constexpr char lang_des_max_randstart_file[] = "./lang/des_max_randstart.txt";
inline constexpr char lang_des_13_randstart_file[] = "./lang/des_13_randstart.txt";

// The reservoir that key "5" drives, trained by esn-weights.
inline constexpr char esn_dir[] = "./esn/";
inline constexpr char esn_w_out_file[] = "./esn/W_out.txt";
inline constexpr char esn_w_in_file[] = "./esn/W_in.txt";
inline constexpr char esn_w_file[] = "./esn/W.txt";
inline constexpr char esn_w_fb_file[] = "./esn/W_fb.txt";

// Key "9": the reservoir's location answers.
inline constexpr char esn_lingv_train_out_file[] = "./esn_lingv/train_out.txt";
inline constexpr char esn_lingv_train_des_file[] = "./esn_lingv/train_des.txt";
inline constexpr char esn_lingv_train_in_file[] = "./esn_lingv/train_in.txt";
inline constexpr char esn_lingv_test_out_file[] = "./esn_lingv/test_out.txt";
inline constexpr char esn_lingv_test_des_file[] = "./esn_lingv/test_des.txt";
inline constexpr char esn_lingv_test_in_file[] = "./esn_lingv/test_in.txt";

// The symbolic scene data set and its perceptron's run (key "7").
inline constexpr char experimental_dir[] = "./experimental/";
inline constexpr char experimental_input_file[] = "./experimental/input.txt";
inline constexpr char experimental_desired_file[] = "./experimental/desired.txt";
inline constexpr char experimental_error_file[] = "./experimental/error.txt";
inline constexpr char experimental_test_out_max_file[] = "./experimental/test_out_max.txt";
inline constexpr char experimental_save_dir[] = "./experimental/save/";

// The offline data sets: the first 5905 logged steps and the fits of keys
// "a" and "p" on them.
inline constexpr char critic_dir[] = "./critic/";
inline constexpr char critic_5905_dir[] = "./critic/5905/";
inline constexpr char critic_5905_actor_input_file[] = "./critic/5905/actor_input.txt";
inline constexpr char critic_5905_actor_desired_file[] = "./critic/5905/actor_desired.txt";
inline constexpr char critic_5905_critic_input_file[] = "./critic/5905/critic_input.txt";
inline constexpr char critic_5905_critic_desired_file[] = "./critic/5905/critic_desired.txt";
inline constexpr char critic_5905_error_actor_file[] = "./critic/5905/error_actor.txt";
inline constexpr char critic_5905_error_critic_file[] = "./critic/5905/error_critic.txt";
inline constexpr char critic_5905_train_actor_out_file[] = "./critic/5905/train_actor_out.txt";
inline constexpr char critic_5905_train_actor_des_file[] = "./critic/5905/train_actor_des.txt";
inline constexpr char critic_5905_test_actor_out_file[] = "./critic/5905/test_actor_out.txt";
inline constexpr char critic_5905_test_actor_des_file[] = "./critic/5905/test_actor_des.txt";
inline constexpr char critic_5905_train_critic_out_file[] = "./critic/5905/train_critic_out.txt";
inline constexpr char critic_5905_train_critic_des_file[] = "./critic/5905/train_critic_des.txt";
inline constexpr char critic_5905_test_critic_out_file[] = "./critic/5905/test_critic_out.txt";
inline constexpr char critic_5905_test_critic_des_file[] = "./critic/5905/test_critic_des.txt";
