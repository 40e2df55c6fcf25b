function varargout = orvane_sort(varargin)
%ORVANE_SORT  Outputs of a binary-input channel in likelihood-ratio order, for orvane.
%
%   [Ps, order] = orvane_sort(P) returns Ps = P(:, order) as a full double matrix: the columns
%   of P (the outputs y of a channel with a binary input, P(1,y) and P(2,y) their
%   probabilities given the inputs 0 and 1, further rows carried along) in increasing order of
%   the likelihood ratio P(1,y)/P(2,y). Ratios are compared exactly, as the cross products
%   P(1,a)*P(2,b) and P(1,b)*P(2,a) in exact arithmetic, never through a rounded quotient, so
%   the order is the same on every platform and in every program that follows this rule:
%     - outputs with ratio 0 (P(1,y) = 0 < P(2,y)) come first, outputs with ratio infinity
%       (P(2,y) = 0 < P(1,y)) after every finite ratio;
%     - outputs of equal ratio keep their order in P (the sort is stable);
%     - outputs that never occur (P(1,y) = P(2,y) = 0) come last, in their order in P.
%   order is a row of indices into the columns of P. A design Qs = orvane(Ps, K) of the sorted
%   channel maps back to P's outputs with Q(:, order) = Qs, so Q(z,y) is 1 when output y of P
%   lies in cell z. The sort is compiled and takes O(N log N) comparisons: a channel of 10^6
%   outputs is sorted in a fraction of a second.
%
%   When it is optimal: for a channel with a binary input, among all deterministic quantizers
%   that map the N outputs into at most K cells (every partition of the outputs, runs or not)
%   some best one has cells that are runs of consecutive outputs in likelihood-ratio order
%   (Burshtein, Della Pietra, Kanevsky and Nadas, Annals of Statistics, 1992). orvane finds
%   the best grouping into runs exactly, so [Qs, mi] = orvane(orvane_sort(P), K) is an
%   optimum over all of them for the equally likely input (and, for a prior, on the joint
%   weights: see help orvane_info). Outputs that never occur change no cell's information, so
%   their place at the end (in the last cell) costs nothing; outputs of equal ratio may share
%   a cell at no cost. Without the sort, orvane's optimum is over runs of P's own order only.
%
%   P      real matrix of numbers with at least 2 rows and N columns: double, single, any
%          integer class or logical, full or sparse. The entries of its first two rows must
%          be finite and nonnegative; they decide the order. Further rows are carried along
%          unchecked.
%   Ps     P(:, order) as a full double matrix, every row, whatever P's class: ready for
%          orvane, which takes real, full doubles.
%   order  1 x N permutation of 1:N, as doubles.
%
%   Errors, by identifier:
%     orvane:nargin          not exactly one argument ("orvane_sort takes one argument, P.").
%     orvane:tooManyOutputs  more than two results requested.
%     orvane:badP            P is not a real matrix of numbers or logicals with at least 2 rows
%                            (complex, char, cell, struct and N-D arrays included); an entry of
%                            its first two rows is NaN, infinite or negative.
%     orvane:tooLarge        the sort's storage for this N (the sorted copy of P included) is
%                            more than the process can still take, checked before it starts.
%     orvane:outOfMemory     memory ran out during the sort.
%     orvane:notCompiled     this help file ran in place of the compiled orvane_sort.
%
%   Example:
%     P = [0.1 0.4 0.2 0.3; 0.4 0.1 0.3 0.2];   % ratios 1/4, 4, 2/3, 3/2
%     [Ps, order] = orvane_sort(P)               % order = [1 3 4 2]
%     Qs = orvane(Ps, 2);
%     Q(:, order) = Qs                           % Q = [1 0 1 0; 0 1 0 1]
%
%   See also orvane, orvane_cells, orvane_info.

% This file carries the help text only: the compiled orvane_sort lies beside it and takes
% precedence whenever it is there.
error('orvane:notCompiled', ...
      'orvane_sort: the compiled orvane_sort is missing beside %s.m; build it and put it there.', ...
      mfilename('fullpath'));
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
%! assert (orvane_sort (zeros (2, 0)), zeros (2, 0));
%! [~, order] = orvane_sort ([0 0; 0 0]);
%! assert (order, [1 2]);

%!test
%! ## Every numeric class, logical and sparse: the same order, Ps full double with every row,
%! ## ready for orvane.
%! P = [0 1 2 0 3 1 0 2; 0 2 1 5 0 2 0 4; 1 2 3 4 5 6 7 8];
%! want = [4 2 6 8 3 5 1 7];
%! for cls = {"double", "single", "int8", "uint8", "int16", "uint16", "int32", "uint32", ...
%!            "int64", "uint64"}
%!   for A = {cast(P, cls{1}), sparse(P)}
%!     if (issparse (A{1}) && ! strcmp (cls{1}, "double"))
%!       continue;
%!     endif
%!     [Ps, order] = orvane_sort (A{1});
%!     assert (isequal (order, want), cls{1});
%!     assert (class (Ps), "double");
%!     assert (! issparse (Ps));
%!     assert (Ps, P(:, want));
%!     assert (orvane (Ps, 2), orvane (P(1:2, want), 2));
%!   endfor
%! endfor
%! [Ps, order] = orvane_sort (sparse (P > 1));
%! assert (order, [2 4 6 8 3 5 1 7]);
%! assert (Ps, double (P(:, order) > 1));
%! [Ps, order] = orvane_sort (single ([3 1; 1 3]));
%! assert (order, [2 1]);
%! assert (Ps, [1 3; 3 1]);
%! ## One result, and a sparse P with no stored entry.
%! assert (orvane_sort (P), P(:, want));
%! [Ps, order] = orvane_sort (sparse (2, 3));
%! assert (Ps, zeros (2, 3));
%! assert (order, 1:3);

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
%!error <at least 2 rows> orvane_sort (int8 ([1 1 1]))
%!error <at least 2 rows> orvane_sort (["ab"; "cd"])
%!error id=orvane:badP orvane_sort (ones (2, 2, 2))
%!error id=orvane:nargin orvane_sort (1, 2)
%!error id=orvane:tooManyOutputs [a, b, c] = orvane_sort ([1 1; 1 1]);
%!error <finite and nonnegative> orvane_sort ([1 -1; 1 1])
%!error <finite and nonnegative> orvane_sort ([1 NaN; 1 1])
%!error <finite and nonnegative> orvane_sort ([1 Inf; 1 1])
%!error id=orvane:badP orvane_sort ([1 -1; 1 1])
%!error id=orvane:badP orvane_sort ([1 2 3])
