## Times orvane in Octave against the vectorized Octave script of the same design (orvane_dp.m)
## on a binary-input AWGN channel, and prints the ratio:
##   octave-cli --no-history bench/octave_bench.m build/octave [N K]
args = argv ();
addpath (args{1});
addpath (fileparts (mfilename ("fullpath")));
N = 4000;
K = 32;
if (numel (args) >= 3)
  N = str2double (args{2});
  K = str2double (args{3});
endif

## Inputs +1 and -1, noise deviation 0.8, N bins over [-3, 3] and the tails: mirror-symmetric.
edges = [-Inf, -3 + 6 * (1:N-1) / N, Inf];
below = 0.5 * erfc (-(edges - 1) / (0.8 * sqrt (2)));
P = diff (below);
P = [P; fliplr(P)];

function t = median_time (f, runs)
  t = zeros (1, runs);
  for r = 1:runs
    tic ();
    f ();
    t(r) = toc ();
  endfor
  t = median (t);
endfunction

[Q1, mi1] = orvane (P, K);
[Q2, mi2] = orvane_dp (P, K);
t_orvane = median_time (@() orvane (P, K), 7);
t_script = median_time (@() orvane_dp (P, K), 3);
printf ("N = %d, K = %d: orvane %.4f s, vectorized script %.3f s, ratio %.0f\n",
        N, K, t_orvane, t_script, t_script / t_orvane);
same = {"differ (a tie decided by the last bits)", "are the same"};
printf ("mi differs by %.3g; the groupings %s\n", abs (mi1 - mi2), same{1 + isequal (Q1, Q2)});
