function varargout = orvane_info(varargin)
%ORVANE_INFO  Mutual information of a grouping of a binary-input channel's outputs, for a prior.
%
%   mi = orvane_info(P, Q, prior) is I(X;Z) in bits between the input X of the channel P,
%   distributed as prior = [p0 p1], and the cell Z that the grouping Q puts the output in. It
%   measures any grouping (orvane's, a sorted design mapped back to P's outputs, a uniform
%   quantizer) for any prior, free of the cancellation that costs digits where the two rows of
%   P nearly agree.
%
%   P      real, full, double matrix with N columns, as orvane takes it: P(1,y) the
%          probability of output y when the input is 0, P(2,y) when it is 1; entries finite
%          and nonnegative. A P of more than 2 rows warns orvane:extraRows and its first two
%          rows are read.
%   Q      the grouping, in either of two forms:
%            - a K x N matrix of 0s and 1s (double or logical) with one 1 in each column:
%              Q(z,y) = 1 when output y lies in cell z. Any partition of the outputs, runs or
%              not (orvane's Qstar, or Q with Q(:, order) = Qs for a design Qs of the sorted
%              channel); a cell with no output counts 0.
%            - a row of K + 1 cell boundaries, as orvane_cells returns: cells(1) = 1,
%              cells(K + 1) = N + 1, never decreasing; cell z holds outputs
%              cells(z):cells(z+1)-1. A row whose last element is N + 1 is read as boundaries.
%   prior  [p0 p1], the probabilities of the inputs 0 and 1: two finite, nonnegative numbers,
%          not both 0, taken relative to their sum. Omitted or []: [1/2 1/2].
%   mi     the sum over cells z and inputs x of p_x s_x(z) log2(s_x(z) / m(z)), with s_x(z)
%          the sum of row x of P over cell z and m(z) = p0 s0(z) + p1 s1(z): I(X;Z) in bits
%          when the rows of P sum to 1. No 1e-15 is added for a cell (orvane's mi carries it).
%          It is computed free of cancellation, from compensated sums (s0(z) - s1(z) among
%          them) and m(z) (p0 phi(p1 u) + p1 phi(-p0 u)) with u = (s0(z) - s1(z)) / m(z) and
%          phi(x) = (1 + x) ln(1 + x) - x, each term nonnegative: within 1e-12 (relative) of
%          the exact value even for rows that differ by 1e-7, where the direct formula (and
%          orvane's own mi) loses most of its digits.
%
%   A design for a prior: orvane designs for equally likely inputs. The best grouping for
%   I(X;Z) under the prior [p0 p1] is orvane's design of the joint weights, and orvane_info
%   gives its information:
%     Q = orvane([p0 * P(1,:); p1 * P(2,:)], K);
%     mi = orvane_info(P, Q, [p0 p1]);
%   For every grouping the cost orvane maximises on the joint weights (each cell's
%   0.5 (t0 log2(2 t0 / (t0 + t1)) + t1 log2(2 t1 / (t0 + t1))) + 1e-15, t_x = p_x s_x: the
%   0.5 is its own equally likely prior) differs from I(X;Z) by the same constant, so the
%   grouping is the best; but orvane's mi there is that cost, not I(X;Z):
%   I(X;Z) = 2 (mi - K 1e-15) - sum over x of p_x S_x log2(2 p_x), S_x the sum of row x of P.
%   Put the outputs in likelihood-ratio order first (orvane_sort) for the best of all
%   quantizers.
%
%   Errors, by identifier:
%     orvane:nargin          not two or three arguments.
%     orvane:tooManyOutputs  more than one result requested.
%     orvane:badP            P is not a real, full, double 2-D matrix with at least 2 rows; an
%                            entry of its first two rows is NaN, infinite or negative; their
%                            sums overflow.
%     orvane:badCells        Q is not a real, full, double or logical matrix; it is neither a
%                            K x N matrix of 0s and 1s with one 1 in each column nor a row of
%                            cell boundaries from 1 to N + 1 that never decrease.
%     orvane:badPrior        prior is not a real, full, double vector of two elements; an
%                            element is NaN, infinite or negative, or both are 0.
%     orvane:outOfMemory     memory ran out during the call.
%     orvane:notCompiled     this help file ran in place of the compiled orvane_info.
%   Warning: orvane:extraRows when P has more than 2 rows.
%
%   Example:
%     P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
%     [Q, mi] = orvane(P, 2);
%     info = orvane_info(P, Q)                   % mi less its 2e-15: 0.1187
%     prior = [0.3 0.7];
%     Qp = orvane([prior(1) * P(1,:); prior(2) * P(2,:)], 2);
%     infop = orvane_info(P, Qp, prior)          % 0.1002
%
%   See also orvane, orvane_cells, orvane_sort.

% This file carries the help text only: the compiled orvane_info lies beside it and takes
% precedence whenever it is there.
error('orvane:notCompiled', ...
      'orvane_info: the compiled orvane_info is missing beside %s.m; build it and put it there.', ...
      mfilename('fullpath'));
end

%!test
%! ## The example of the help: orvane's mi less its 1e-15 a cell, from Qstar or the cells alike;
%! ## the identity's; a P with no columns.
%! P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
%! [Q, mi] = orvane (P, 2);
%! assert (orvane_info (P, Q), mi - 2e-15, 1e-16);
%! assert (orvane_info (P, orvane_cells (P, 2)), orvane_info (P, Q));
%! assert (orvane_info (P, logical (Q)), orvane_info (P, Q));
%! [Q, mi] = orvane (P, 4);
%! assert (orvane_info (P, Q, []), mi - 4e-15, 1e-16);
%! assert (orvane_info (P, ones (1, 4)), 0);
%! assert (orvane_info (zeros (2, 0), zeros (0, 0)), 0);
%! assert (orvane_info (zeros (2, 0), 1), 0);

%!test
%! ## Any partition: a design of the sorted channel mapped back to P's outputs measures as it
%! ## does on the sorted channel; empty cells count 0; the prior is relative to its sum.
%! rand ("seed", 5);
%! P = rand (2, 200);
%! [Ps, order] = orvane_sort (P);
%! Qs = orvane (Ps, 6);
%! Q(:, order) = Qs;
%! assert (orvane_info (P, Q), orvane_info (Ps, Qs), 1e-15);
%! assert (orvane_info (P, [Q; zeros(3, 200)]), orvane_info (P, Q), 1e-15);
%! assert (orvane_info (P, Q, [1 3]), orvane_info (P, Q, [0.25 0.75]));
%! assert (orvane_info (P, Q, [1 0]), 0);

%!test
%! ## The recipe of the help: the design of the joint weights is the best split into runs for
%! ## the prior, against every split of a small sorted channel.
%! rand ("seed", 6);
%! for trial = 1:10
%!   P = orvane_sort (rand (2, 8));
%!   prior = rand (1, 2);
%!   Q = orvane ([prior(1) * P(1, :); prior(2) * P(2, :)], 3);
%!   best = 0;
%!   for a = 2:7
%!     for b = a + 1:8
%!       best = max (best, orvane_info (P, [1 a b 9], prior));
%!     endfor
%!   endfor
%!   assert (orvane_info (P, Q, prior), best, 1e-12 * best);
%! endfor

%!warning <only the first two are read> orvane_info ([0.4 0.6; 0.6 0.4; 1 1], [1 3]);
%!error <takes two or three arguments> orvane_info (1)
%!error id=orvane:nargin orvane_info (1, 2, 3, 4)
%!error id=orvane:tooManyOutputs [a, b] = orvane_info ([1 1; 1 1], [1 3]);
%!error id=orvane:badP orvane_info (single ([1 1; 1 1]), [1 3])
%!error id=orvane:badP orvane_info ([1 -1; 1 1], [1 3])
%!error id=orvane:badP orvane_info ([1 1], [1 3])
%!error id=orvane:badCells orvane_info ([1 1; 1 1], {1, 3})
%!error id=orvane:badCells orvane_info ([1 1; 1 1], [1 1; 1 0])
%!error id=orvane:badCells orvane_info ([1 1; 1 1], [1 0.5 1; 0 0.5 0])
%!error id=orvane:badCells orvane_info ([1 1; 1 1], [1 4 3])
%!error id=orvane:badCells orvane_info ([1 1; 1 1], [2 3])
%!error id=orvane:badPrior orvane_info ([1 1; 1 1], [1 3], [1 2 3])
%!error id=orvane:badPrior orvane_info ([1 1; 1 1], [1 3], int8 ([1 1]))
%!error id=orvane:badPrior orvane_info ([1 1; 1 1], [1 3], [0 0])
%!error id=orvane:badPrior orvane_info ([1 1; 1 1], [1 3], [NaN 1])
%!error id=orvane:badPrior orvane_info ([1 1; 1 1], [1 3], [-1 2])
