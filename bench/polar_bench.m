## Times the polar-code construction by degrading (the loop of examples/polar_construction.m)
## end to end with orvane's share, and orvane's cost per call for the designs it makes:
##   octave-cli --no-history bench/polar_bench.m build/octave [--full] [--quick] [--setting=n,mu]...
## The benchmark setting (n = 10, mu = 128) is estimated from its first levels unless --full is
## given: every level makes the same designs (mu^2 and 2 mu^2 outputs into mu cells), twice as
## many as the level before. --quick runs every part on small sizes, as the tests do.
## --setting=n,mu (once or more) runs those constructions in full in place of the two.
args = argv ();
addpath (args{1});
addpath (fullfile (fileparts (mfilename ("fullpath")), "..", "examples"));
full = any (strcmp (args, "--full"));
quick = any (strcmp (args, "--quick"));

## The channel of polar_construction: the AWGN channel at sigma = 0.8 through 1024 fine
## outputs, quantized by orvane to mu cells.
function W = start_channel (mu)
  P = biawgn_channel (0.8, 1024);
  z = (1:mu) * orvane (P, mu);
  W = [accumarray(z', P(1, :)')'; accumarray(z', P(2, :)')'];
endfunction

function Q = timed (design, P, K)
  global inside calls
  t = tic ();
  Q = design (P, K);
  inside += toc (t);
  calls += 1;
endfunction

## The construction of length 2^n with the quantizer design (a handle called as design (Ps, mu)
## on each sorted combined channel): its time, the time inside design, the number of designs.
function [total, in_design, designs] = construction (n, mu, design)
  global inside calls
  inside = 0;
  calls = 0;
  W = start_channel (mu);
  t = tic ();
  polar_bit_channels (W, n, mu, @(P, K) timed (design, P, K));
  total = toc (t);
  in_design = inside;
  designs = calls;
endfunction

function t = median_time (f, runs)
  t = zeros (1, runs);
  for r = 1:runs
    start = tic ();
    f ();
    t(r) = toc (start);
  endfor
  t = median (t);
endfunction

chosen = regexp (args(strncmp (args, "--setting=", 10)), "^--setting=(\\d+),(\\d+)$", "tokens", "once");
if (quick)
  settings = [3 8; 4 16];
  levels = 2;
  tiny_runs = 100;
  sizes = [8 16];
else
  settings = [8 32; 10 128];
  levels = 3;
  tiny_runs = 20000;
  sizes = [32 64 128];
endif

if (! isempty (chosen))
  settings = cell2mat (cellfun (@(t) str2double (t(:)'), chosen(:), "uniformoutput", false));
  full = true;
endif

printf ("Polar construction by degrading (orvane_sort and orvane at every merge):\n");
for s = 1:rows (settings)
  n = settings(s, 1);
  mu = settings(s, 2);
  if (s == 1 || full)
    [total, in_orvane, designs] = construction (n, mu, @orvane);
    note = "";
  else
    [total, in_orvane, designs] = construction (levels, mu, @orvane);
    scale = (2^(n + 1) - 2) / designs;
    total *= scale;
    in_orvane *= scale;
    designs *= scale;
    note = sprintf (" (estimated from its first %d levels)", levels);
  endif
  printf ("  n = %2d, mu = %3d: %4d designs, %9.2f s, %5.1f%% of it in orvane%s\n", ...
          n, mu, designs, total, 100 * in_orvane / total, note);
endfor
## The same construction with orvane's table path alone. The table path takes any output order
## and its time depends on N and K only, so each design is also run on its channel with the
## first (smallest-ratio) output moved last, which puts it out of order; the construction goes on
## with the sorted channel's cells, and the table path's time takes the place of orvane's.
function Q = both (P, K)
  global table_time orvane_time
  t = tic ();
  orvane (P(:, [2:end 1]), K);
  table_time += toc (t);
  t = tic ();
  Q = orvane (P, K);
  orvane_time += toc (t);
endfunction

global table_time orvane_time
printf ("The same construction on the table path alone (out-of-order channels of the same sizes):\n");
for s = 1:rows (settings)
  n = settings(s, 1);
  mu = settings(s, 2);
  table_time = 0;
  orvane_time = 0;
  first = n;
  if (s > 1 && ! full)
    first = 1;
  endif
  W = start_channel (mu);
  t = tic ();
  polar_bit_channels (W, first, mu, @both);
  total = toc (t);
  ## Every level makes the same designs, twice as many as the level before.
  scale = (2^(n + 1) - 2) / (2^(first + 1) - 2);
  monotone = (total - table_time) * scale;
  table = (total - orvane_time) * scale;
  note = "";
  if (first < n)
    note = " (estimated from its first level)";
  endif
  printf ("  n = %2d, mu = %3d: %9.2f s against %9.2f s with orvane as it is: %.1fx%s\n", ...
          n, mu, table, monotone, table / monotone, note);
endfor

printf ("orvane per call:\n");
P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
t = tic ();
for r = 1:tiny_runs
  orvane (P, 2);
endfor
printf ("  N = 4, K = 2 (the call's overhead): %.1f us\n", 1e6 * toc (t) / tiny_runs);
for mu = sizes
  [minus, plus] = polar_combine (start_channel (mu));
  runs = max (1, round (2^15 / mu^2));
  for C = {minus, plus}
    Ps = orvane_sort (C{1});
    printf ("  N = %5d, K = %3d: %9.3f ms\n", columns (Ps), mu, ...
            1e3 * median_time (@() orvane (Ps, mu), runs));
  endfor
endfor
