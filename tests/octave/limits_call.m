## One Octave process under a memory limit: a design and a sort that cannot fit are refused at
## once with orvane:tooLarge naming the limit, a result that fits once but not twice is refused
## or answered, and a small design is designed.
##   octave-cli limits_call.m <folder of orvane.mex> <the limit's phrase>
args = argv ();
addpath (args{1});
what = args{2};
## The result alone (K x N doubles) is 8 GB: far beyond the limits the test sets, well within
## this machine's memory, whichever design path the channel takes.
P = ones (2, 50000) / 1e5;
try
  orvane (P, 20000);
  error ("limits:notRefused", "N = 50000, K = 20000 was not refused");
catch e
  if (! strcmp (e.identifier, "orvane:tooLarge") || isempty (strfind (e.message, what)))
    error ("limits:wrongError", "expected orvane:tooLarge naming %s, got %s: %s", what,
           e.identifier, e.message);
  endif
  printf ("refused: %s\n", e.message);
end_try_catch
## The identity of K >= N is the result alone, 648 MB, which Octave holds twice for a moment as
## the call returns: it must be answered or refused, never get the process killed.
try
  Q = orvane (ones (2, 9000), Inf);
  assert (size (Q), [9000 9000]);
  printf ("identity answered: 9000 x 9000\n");
  clear Q;
catch e
  if (! strcmp (e.identifier, "orvane:tooLarge"))
    error ("limits:wrongError", "the identity failed with %s: %s", e.identifier, e.message);
  endif
  printf ("identity refused: %s\n", e.message);
end_try_catch
## A sort of 5e7 outputs whose full double result (twice), keys and order take some 5 GB, from
## an int8 P of 100 MB: refused before anything is taken.
try
  orvane_sort (ones (2, 5e7, "int8"));
  error ("limits:notRefused", "the sort of N = 5e7 was not refused");
catch e
  if (! strcmp (e.identifier, "orvane:tooLarge") || isempty (strfind (e.message, what)))
    error ("limits:wrongError", "expected orvane:tooLarge naming %s, got %s: %s", what,
           e.identifier, e.message);
  endif
  printf ("sort refused: %s\n", e.message);
end_try_catch
y = linspace (-3, 3, 2000);
W = [exp(-(y - 1) .^ 2); exp(-(y + 1) .^ 2)];
W = W ./ sum (W, 2);
[Q, mi] = orvane (W, 8);
assert (size (Q), [8 2000]);
printf ("designed: N = 2000, K = 8, mi = %.6f\n", mi);
