% The quick demo: an optimal 4-cell quantizer of a binary-input AWGN channel seen through 32 bins.
% Run as: octave-cli --quiet --norc --no-history examples/demo.m <folder holding orvane.mex>
args = argv ();
if (! isempty (args)), addpath (args{1}); endif

sigma = 0.8;                       % noise standard deviation; inputs are +1 and -1
edges = linspace (-3, 3, 33);      % 32 output bins, in likelihood-ratio order
edges([1 end]) = [-Inf Inf];
Phi = @(x) 0.5 * erfc (-x / sqrt (2));
P = [diff(Phi ((edges - 1) / sigma)); diff(Phi ((edges + 1) / sigma))];

K = 4;
[Q, mi] = orvane (P, K);
printf ("Binary-input AWGN channel, sigma = %g, N = %d output bins, K = %d cells\n", sigma, columns (P), K);
for z = 1:K
  y = find (Q(z, :));
  printf ("  cell %d: outputs %2d..%2d\n", z, y(1), y(end));
endfor
printf ("I(X;Z) = %.6f bits\n", mi);
