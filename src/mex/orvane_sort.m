function [Ps, order] = orvane_sort(P)
%ORVANE_SORT  Outputs of a binary-input channel in likelihood-ratio order, for orvane.
%
%   [Ps, order] = orvane_sort(P) returns Ps = P(:, order): the columns of P (the outputs y of a
%   channel with a binary input, P(1,y) and P(2,y) their probabilities given the inputs 0 and
%   1, further rows carried along) in increasing order of the likelihood ratio
%   P(1,y)/P(2,y). Ratios are compared exactly, as the cross products P(1,a)*P(2,b) and
%   P(1,b)*P(2,a) in exact arithmetic, never through a rounded quotient, so the order is the
%   same on every platform and in every program that follows this rule:
%     - outputs with ratio 0 (P(1,y) = 0 < P(2,y)) come first, outputs with ratio infinity
%       (P(2,y) = 0 < P(1,y)) after every finite ratio;
%     - outputs of equal ratio keep their order in P (the sort is stable);
%     - outputs that never occur (P(1,y) = P(2,y) = 0) come last, in their order in P.
%   order is a row of indices into the columns of P. A design Qs = orvane(Ps, K) of the sorted
%   channel maps back to P's outputs with Q(:, order) = Qs, so Q(z,y) is 1 when output y of P
%   lies in cell z.
%
%   When it is optimal: for a channel with a binary input, among all deterministic quantizers
%   that map the N outputs into at most K cells (every partition of the outputs, runs or not)
%   some best one has cells that are runs of consecutive outputs in likelihood-ratio order
%   (Burshtein, Della Pietra, Kanevsky and Nadas, Annals of Statistics, 1992). orvane finds
%   the best grouping into runs exactly, so [Qs, mi] = orvane(orvane_sort(P), K) is an
%   optimum over all of them for the equally likely input. Outputs that never occur change no
%   cell's information, so their place at the end (in the last cell) costs nothing; outputs of
%   equal ratio may share a cell at no cost. Without the sort, orvane's optimum is over runs of
%   P's own order only.
%
%   P      real double or single matrix (full or sparse) with at least 2 rows and N columns;
%          entries finite and nonnegative. Rows 1 and 2 decide the order.
%   Ps     P(:, order), of P's class.
%   order  1 x N permutation of 1:N, as doubles.
%
%   Errors: orvane:badP when P is not a real double or single matrix with at least 2 rows, or
%   an entry of its first two rows is NaN, infinite or negative.
%
%   Example:
%     P = [0.1 0.4 0.2 0.3; 0.4 0.1 0.3 0.2];   % ratios 1/4, 4, 2/3, 3/2
%     [Ps, order] = orvane_sort(P)               % order = [1 3 4 2]
%     Qs = orvane(Ps, 2);
%     Q(:, order) = Qs                           % Q = [1 0 1 0; 0 1 0 1]
%
%   See also orvane.

  if (nargin ~= 1)
    error('orvane_sort: takes one argument, P');
  end
  if (~(isfloat(P) && isreal(P) && ismatrix(P) && size(P, 1) >= 2))
    error('orvane:badP', ...
          'orvane_sort: P must be a real double or single matrix with at least 2 rows');
  end
  a = double(full(P(1, :)));
  b = double(full(P(2, :)));
  if (~all(isfinite([a b]) & [a b] >= 0))
    error('orvane:badP', 'orvane_sort: P(1:2,:) must be finite and nonnegative');
  end

  live = find(a ~= 0 | b ~= 0);
  never = find(a == 0 & b == 0);
  % The rounded quotient never orders two outputs against their exact ratios (rounding is
  % monotone); it only ties some that differ. Octave's sort is stable, so what remains is to
  % settle those ties exactly. A zero P(2,y) gives Inf here, exactly where infinities belong.
  q = a(live) ./ b(live);
  [q, o] = sort(q);
  idx = live(o);

  % Adjacent outputs whose quotients tie: where their exact ratios differ, sort their run again
  % by exact comparisons. Exact ties (the common case) are already in P's order.
  tie = find(q(1:end-1) == q(2:end));
  if (~isempty(tie))
    differ = cross_sign(a(idx(tie)), b(idx(tie)), a(idx(tie + 1)), b(idx(tie + 1))) ~= 0;
    runstart = [true, q(2:end) ~= q(1:end-1)];
    run = cumsum(runstart);
    for r = unique(run(tie(differ)))
      members = find(run == r);
      idx(members) = exact_insertion_sort(idx(members), a, b);
    end
  end
  order = [idx, never];
  Ps = P(:, order);
end

% The run idx (in P's order) sorted stably by exact ratio a/b; only runs of tied quotients
% come here, and they are short.
function idx = exact_insertion_sort(idx, a, b)
  for i = 2:numel(idx)
    cur = idx(i);
    j = i - 1;
    while (j >= 1 && cross_sign(a(idx(j)), b(idx(j)), a(cur), b(cur)) > 0)
      idx(j + 1) = idx(j);
      j = j - 1;
    end
    idx(j + 1) = cur;
  end
end

% sign(a1.*b2 - a2.*b1) in exact arithmetic, element by element, for finite nonnegative
% doubles: a2/b2 below a1/b1 gives 1. Each product is formed exactly from the factors'
% mantissas and exponents, so no product overflows or underflows.
function s = cross_sign(a1, b1, a2, b2)
  [e1, h1, l1] = exact_product(a1, b2);
  [e2, h2, l2] = exact_product(a2, b1);
  s = sign(e1 - e2);
  s(e1 == e2) = 0;                      % both products zero: -Inf - -Inf
  same = s == 0 & e1 > -Inf;
  s(same) = sign(h1(same) - h2(same));
  same = same & h1 == h2;
  s(same) = sign(l1(same) - l2(same));
end

% x.*y = (h + l) * 2^e exactly, h + l in [1/2, 1) and h = round(h + l); e = -Inf for a zero
% product (h = l = 0). The mantissas lie in [1/2, 1), so Dekker's splitting and product are
% exact there (each operation rounded on its own, as Octave evaluates them).
function [e, h, l] = exact_product(x, y)
  [fx, ex] = log2(x);
  [fy, ey] = log2(y);
  h = fx .* fy;
  [xh, xl] = split(fx);
  [yh, yl] = split(fy);
  l = ((xh .* yh - h) + xh .* yl + xl .* yh) + xl .* yl;
  e = ex + ey;
  low = h < 0.5 | (h == 0.5 & l < 0);
  h(low) = 2 * h(low);
  l(low) = 2 * l(low);
  e(low) = e(low) - 1;
  e(h == 0) = -Inf;
end

function [hi, lo] = split(f)
  c = 134217729 * f;                    % 2^27 + 1
  hi = c - (c - f);
  lo = f - hi;
end

%!function I = info_bits (P)
%!  ## I(X;Z) in bits of the cells' sums P (2 x K), equally likely input; 0 log 0 = 0.
%!  py = 0.5 * (P(1, :) + P(2, :));
%!  T = 0.5 * P .* log2 (P ./ py);
%!  T(P == 0) = 0;
%!  I = sum (T(:));
%!endfunction

%!function Z = partitions (N)
%!  ## Every set partition of N outputs, one row of cell labels 1, 2, ... per partition
%!  ## (restricted growth strings: each label at most one more than the largest before it).
%!  Z = 1;
%!  for y = 2:N
%!    reps = max (Z, [], 2) + 1;
%!    from = repelem ((1:size (Z, 1))', reps);
%!    next = cell2mat (arrayfun (@(t) (1:t)', reps, "uniformoutput", false));
%!    Z = [Z(from, :), next];
%!  endfor
%!endfunction

%!test
%! ## Random channels, some with zeros: no partition into at most K cells beats orvane on the
%! ## sorted channel, and its design mapped back to P's outputs passes the same information.
%! rand ("seed", 16);
%! for N = 2:8
%!   Z = partitions (N);
%!   for trial = 1:3
%!     P = rand (2, N);
%!     P(rand (2, N) < 0.15 * (trial - 1)) = 0;
%!     [Ps, order] = orvane_sort (P);
%!     assert (Ps, P(:, order));
%!     assert (sort (order), 1:N);
%!     for K = 1:min (N, 4)
%!       [Qs, mi] = orvane (Ps, K);
%!       Q = zeros (size (Qs));
%!       Q(:, order) = Qs;
%!       ## Each partition's cell sums, then its information, all partitions at once.
%!       Zk = Z(max (Z, [], 2) <= K, :);
%!       S0 = S1 = zeros (rows (Zk), K);
%!       for k = 1:K
%!         S0(:, k) = (Zk == k) * P(1, :)';
%!         S1(:, k) = (Zk == k) * P(2, :)';
%!       endfor
%!       py = 0.5 * (S0 + S1);
%!       T0 = S0 .* log2 (S0 ./ py);
%!       T1 = S1 .* log2 (S1 ./ py);
%!       T0(S0 == 0) = 0;
%!       T1(S1 == 0) = 0;
%!       T = 0.5 * (T0 + T1);
%!       best = max (sum (T, 2));
%!       assert (mi - K * 1e-15 >= best - 1e-12, sprintf ("N = %d, K = %d", N, K));
%!       assert (info_bits (P * Q'), mi - K * 1e-15, 1e-12);
%!     endfor
%!   endfor
%! endfor

%!test
%! ## The example of the help.
%! P = [0.1 0.4 0.2 0.3; 0.4 0.1 0.3 0.2];
%! [Ps, order] = orvane_sort (P);
%! assert (order, [1 3 4 2]);
%! Q(:, order) = orvane (Ps, 2);
%! assert (Q, [1 0 1 0; 0 1 0 1]);

%!test
%! ## The rule on a fixture: ratio 0 first, Inf after every finite ratio, equal ratios in P's
%! ## order, outputs that never occur last; further rows come along.
%! P = [0 1 2 0 3 1 0 2; 0 2 1 5 0 2 0 4; 1 2 3 4 5 6 7 8];
%! [Ps, order] = orvane_sort (P);
%! assert (order, [4 2 6 8 3 5 1 7]);
%! assert (Ps, P(:, order));
%! [Ps, order] = orvane_sort (sparse (P));
%! assert (order, [4 2 6 8 3 5 1 7]);
%! assert (issparse (Ps));
%! assert (orvane_sort (zeros (2, 0)), zeros (2, 0));
%! [~, order] = orvane_sort ([0 0; 0 0]);
%! assert (order, [1 2]);
%! [~, order] = orvane_sort (single ([3 1; 1 3]));
%! assert (order, [2 1]);

%!test
%! ## Ratios that differ although their rounded quotients tie are put in exact order, also
%! ## where the naive cross products underflow or overflow.
%! lo = hex2num ("40080000000da947");      # 1/lo is exactly above 1/hi, rounded it is equal
%! hi = hex2num ("40080000000da948");
%! assert (1 / lo, 1 / hi);
%! for s = [1 2^-1000 2^1000]
%!   [~, order] = orvane_sort ([1 1 1; lo hi hi] * s);
%!   assert (order, [2 3 1]);
%!   [~, order] = orvane_sort ([1 1 1; hi lo hi] * s);
%!   assert (order, [1 3 2]);
%! endfor
%! ## Equal ratios at scales whose products would leave the double range keep P's order.
%! [~, order] = orvane_sort ([2^-600 3 2^600 1; 2^-600 3 2^600 2]);
%! assert (order, [4 1 2 3]);

%!error <takes one argument> orvane_sort ()
%!error <at least 2 rows> orvane_sort ([1 2 3])
%!error <at least 2 rows> orvane_sort ({1; 2})
%!error <at least 2 rows> orvane_sort ([1i 1; 1 1])
%!error <at least 2 rows> orvane_sort (int8 ([1 1; 1 1]))
%!error <finite and nonnegative> orvane_sort ([1 -1; 1 1])
%!error <finite and nonnegative> orvane_sort ([1 NaN; 1 1])
%!error <finite and nonnegative> orvane_sort ([1 Inf; 1 1])
%!error id=orvane:badP orvane_sort ([1 -1; 1 1])
%!error id=orvane:badP orvane_sort ([1 2 3])
