# The learning curves of a demo workspace, drawn by scripts/demo:
#   gnuplot -e "workspace='DIR'; runs=N" scripts/learning_curves.gnuplot
# with the moving averages of each action in DIR/curves/cacla-0.dat ... cacla-2.dat.
curves = workspace . "/curves"
set terminal pngcairo size 900,540 font ",10"
set grid
set key top right
set xlabel "pass"
set ylabel "error"
set output curves . "/errors-7.png"
set title "key 7: perceptron on symbolic scenes (25-30-20-3, tanh, softmax)"
plot workspace . "/experimental/error.txt" using 0:1 with lines lw 2 title "training error (raw outputs)", \
     "" using 0:2 with lines lw 2 title "test error (winner-take-all)"
set output curves . "/errors-w.png"
set title "key w: perceptron from scene representation to query word (20-20-6, logistic)"
set logscale x
set xlabel "pass (logarithmic)"
plot workspace . "/lang/error.txt" using ($0 + 1):1 with lines lw 2 title "training error (raw outputs)", \
     "" using ($0 + 1):2 with lines lw 2 title "test error (winner-take-all)"
unset logscale x
set output curves . "/cacla-reward.png"
set key bottom right
set title "key l: CACLA episode reward per action, moving average of 20 episodes of that action"
set xlabel "training episode (300 per run)"
set ylabel "episode reward"
do for [r = 1:runs - 1] { set arrow from r * 300, graph 0 to r * 300, graph 1 nohead dashtype 2 lc rgb "gray" }
plot curves . "/cacla-0.dat" using 1:2 with lines lw 2 title "point", \
     curves . "/cacla-1.dat" using 1:2 with lines lw 2 title "touch", \
     curves . "/cacla-2.dat" using 1:2 with lines lw 2 title "push"
