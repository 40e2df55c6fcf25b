function varargout = orvane_curve(varargin)
%ORVANE_CURVE  The best information of every count of cells, I*(k) for k = 1..Kmax.
%
%   mi_k = orvane_curve(P, Kmax) gives, for every k = 1..Kmax, the mi of the optimal quantizer
%   of P into k cells, as [~, mi_k(k)] = orvane(P, k) would, from one search: a layered dynamic
%   program whose band is not cut, so that the best of every count comes out of the search for
%   Kmax, in about the time of that dynamic program's design of Kmax cells alone (in
%   O(N Kmax log N) for outputs in likelihood-ratio order, O(N^2 Kmax) in any other order). For
%   one large count orvane itself is faster: it searches a penalty per cell instead. To choose
%   K, say, where the curve flattens out.
%
%   [mi_k, cells] = orvane_curve(P, Kmax) also gives the boundaries of each count's grouping:
%   cells{k} is 1 x (k + 1), 1-based as orvane_cells gives them (cell z holds outputs
%   cells{k}(z):cells{k}(z+1)-1).
%
%   P      as orvane takes it.
%   Kmax   the most cells, a real double of at least 1 (its first element, truncated).
%   mi_k   1 x Kmax: mi_k(k) is the information in bits of the best k cells, plus 1e-15 for
%          each cell, as orvane's mi. Where the cells are orvane(P, k)'s, the same bits; elsewhere
%          (near ties) within 1e-12 (relative) of it. For k >= N every output is a cell of its
%          own: mi_k(k) is the information of the identity, as orvane(P, k) answers.
%   cells  1 x Kmax cell array of the boundaries; for k >= N, 1:N+1.
%
%   The curve is concave in k for outputs in likelihood-ratio order (the quadrangle
%   inequality). The search keeps each layer's arg max packed (Kmax N / 4 bytes), so the size
%   check counts that; Ctrl-C stops it as it stops orvane.
%
%   Errors: orvane's (help orvane), orvane:tooManyOutputs naming orvane_curve, and orvane:badK
%   when Kmax is below 1.
%
%   Example:
%     P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
%     mi_k = orvane_curve(P, 3)
%     % mi_k(2) is the mi of orvane(P, 2), 0.1187 bits
%
%   See also orvane, orvane_cells.

% This file carries the help text only: the compiled orvane_curve lies beside it and takes
% precedence whenever it is there.
error('orvane:notCompiled', ...
      'orvane_curve: the compiled orvane_curve is missing beside %s.m; build it and put it there.', ...
      mfilename('fullpath'));
end

%!test
%! ## Every count against its own design, in likelihood-ratio order and out of it: the same bits
%! ## where the cells agree, else within 1e-12; the cells are runs covering P.
%! rand ("seed", 2);
%! for P = {orvane_sort(rand (2, 200)), rand(2, 60), [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4]}
%!   N = columns (P{1});
%!   Kmax = min (N + 2, 12);
%!   [mi_k, cells] = orvane_curve (P{1}, Kmax);
%!   assert (size (mi_k), [1 Kmax]);
%!   for k = 1:Kmax
%!     [~, mi] = orvane (P{1}, k);
%!     c = orvane_cells (P{1}, k);
%!     if (isequal (cells{k}, c))
%!       assert (typecast (mi_k(k), "uint64"), typecast (mi, "uint64"));
%!     else
%!       assert (abs (mi_k(k) - mi) <= 1e-12 * mi);
%!     endif
%!     assert (cells{k}(1), 1);
%!     assert (cells{k}(end), N + 1);
%!     assert (all (diff (cells{k}) > 0));
%!   endfor
%! endfor

%!test
%! ## Concave for outputs in likelihood-ratio order, never falling, flat from N on.
%! P = orvane_sort (rand (2, 300));
%! mi_k = orvane_curve (P, 40);
%! assert (all (diff (mi_k) >= -1e-15));
%! assert (all (diff (mi_k, 2) <= 1e-12));
%! assert (orvane_curve (P(:, 1:5), 8)(5:8), repmat (orvane_curve (P(:, 1:5), 5)(5), 1, 4));

%!error <Incorrect number of input args> orvane_curve (1)
%!error id=orvane:badK orvane_curve ([1 1; 1 1], 0)
%!error id=orvane:badP orvane_curve ([1 -1; 1 1], 2)
%!error <orvane_curve returns at most 2 results> [a, b, c] = orvane_curve ([1 1; 1 1], 1);
