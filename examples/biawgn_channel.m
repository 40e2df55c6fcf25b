## [P, edges] = biawgn_channel (sigma, N): a binary-input AWGN channel seen through N outputs.
##
## The input 0 is sent as +1 and the input 1 as -1; the receiver sees y = x + n with n
## Gaussian of standard deviation sigma. The real line is cut into N bins (N even), uniform on
## [-A, A] with A = 1 + 4 sigma and the two outer bins open, so they are in likelihood-ratio
## order: the log-likelihood ratio 2 y / sigma^2 rises along them. P(1, j) and P(2, j) are the
## probabilities of bin j given the inputs 0 and 1; edges(j) and edges(j + 1) are its limits.
## The channel is symmetric by construction: P(2, :) is P(1, :) reversed.
function [P, edges] = biawgn_channel (sigma, N)
  if (! (isscalar (sigma) && sigma > 0 && isfinite (sigma)))
    error ("biawgn_channel: sigma must be a positive number");
  endif
  if (! (isscalar (N) && N >= 2 && mod (N, 2) == 0))
    error ("biawgn_channel: N must be an even number of at least 2");
  endif
  A = 1 + 4 * sigma;
  half = linspace (0, A, N / 2 + 1);
  edges = [-fliplr(half(2:end)), half];
  edges([1 end]) = [-Inf Inf];

  ## Bin masses under x = +1 from whichever Gaussian tail keeps them accurate: differences of
  ## the lower tail below the mean, of the upper tail above it.
  u = (edges - 1) / sigma;
  lower = 0.5 * erfc (-u / sqrt (2));     # Pr(n < edge - 1)
  upper = 0.5 * erfc (u / sqrt (2));      # Pr(n > edge - 1)
  p = diff (lower);
  above = u(1:end-1) >= 0;
  p(above) = upper([above false]) - upper([false above]);
  P = [p; fliplr(p)];
endfunction

%!function h = h2 (p)
%!  h = -p * log2 (p) - (1 - p) * log2 (1 - p);
%!endfunction

%!test
%! ## On a symmetric channel the best two cells split the outputs at y = 0 and pass 1 - h2(p),
%! ## p the probability of landing on the wrong side of 0; mi carries 1e-15 for each cell.
%! for sigma = [0.3 0.8 1.5]
%!   for N = [64 1024]
%!     P = biawgn_channel (sigma, N);
%!     assert (sum (P, 2), [1; 1], 1e-14);
%!     assert (P(2, :), fliplr (P(1, :)));
%!     p = sum (P(1, 1:N/2));
%!     assert (p, 0.5 * erfc (1 / (sigma * sqrt (2))), 1e-14);
%!     [Q, mi] = orvane (P, 2);
%!     assert (Q, kron (eye (2), ones (1, N / 2)));
%!     assert (mi - 2e-15, 1 - h2 (p), 1e-9);
%!   endfor
%! endfor

%!error <sigma must be a positive number> biawgn_channel (0, 8)
%!error <N must be an even number> biawgn_channel (1, 7)
