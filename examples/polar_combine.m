## [minus, plus] = polar_combine (W): a binary-input channel combined with itself, both ways.
##
## W is 2 x N: W(1, y) and W(2, y) are the probabilities of output y given the inputs 0 and 1.
## Two uses of W carry x1 = u1 + u2 (mod 2) and x2 = u2 and are seen as (y1, y2):
##   minus (check): u1 through (y1, y2) with u2 unknown and equally likely,
##     minus(u1 + 1, y1 + N (y2 - 1)) = 1/2 sum over u2 of W(u1 + u2, y1) W(u2, y2);
##   plus (variable): u2 through (y1, y2, u1) with u1 known,
##     plus(u2 + 1, y1 + N (y2 - 1) + N^2 u1) = 1/2 W(u1 + u2, y1) W(u2, y2),
## sums of inputs taken mod 2. minus is 2 x N^2 and plus 2 x 2 N^2, in no useful order:
## orvane_sort puts them in likelihood-ratio order. Together they pass what the two uses of W
## pass: I(minus) + I(plus) = 2 I(W).
function [minus, plus] = polar_combine (W)
  if (! (isnumeric (W) && isreal (W) && rows (W) == 2))
    error ("polar_combine: W must be a real 2 x N matrix");
  endif
  W0 = W(1, :);
  W1 = W(2, :);
  ## Outer products: entry (y1, y2) of A' * B is A(y1) B(y2); (:)' runs y1 fastest.
  minus = 0.5 * [reshape(W0' * W0 + W1' * W1, 1, []);
                 reshape(W1' * W0 + W0' * W1, 1, [])];
  plus = 0.5 * [reshape(W0' * W0, 1, []), reshape(W1' * W0, 1, []);
                reshape(W1' * W1, 1, []), reshape(W0' * W1, 1, [])];
endfunction

%!function I = info_bits (C)
%!  py = 0.5 * (C(1, :) + C(2, :));
%!  T = 0.5 * C .* log2 (C ./ py);
%!  T(C == 0) = 0;
%!  I = sum (T(:));
%!endfunction

%!test
%! ## On a binary symmetric channel with crossover p, minus is a binary symmetric channel with
%! ## crossover 2p(1-p) and plus errs with probability p (a tie when y1 and y2 disagree). On any
%! ## channel the two keep what two uses pass, and each row is a distribution again.
%! map_error = @(C) 0.5 * sum (min (C(1, :), C(2, :)));
%! bsc = @(p) [1-p p; p 1-p];
%! for p = [0.01 0.11 0.3]
%!   [minus, plus] = polar_combine (bsc (p));
%!   assert (size (minus), [2 4]);
%!   assert (size (plus), [2 8]);
%!   assert (map_error (minus), 2 * p * (1 - p), 1e-15);
%!   assert (map_error (plus), p, 1e-15);
%! endfor
%! rand ("seed", 3);
%! for W = {biawgn_channel(0.8, 16), bsc(0.2), rand(2, 9), [0.5 0.5 0; 0 0.5 0.5]}
%!   W = W{1};
%!   W = W ./ sum (W, 2);
%!   [minus, plus] = polar_combine (W);
%!   assert (sum (minus, 2), [1; 1], 1e-14);
%!   assert (sum (plus, 2), [1; 1], 1e-14);
%!   assert (info_bits (minus) + info_bits (plus), 2 * info_bits (W), 1e-12);
%!   assert (info_bits (minus) <= info_bits (W) + 1e-14);
%! endfor

%!error <W must be a real 2 x N matrix> polar_combine (ones (3, 2))
