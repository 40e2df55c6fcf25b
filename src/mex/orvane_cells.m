function varargout = orvane_cells(varargin)
%ORVANE_CELLS  Cell boundaries of the optimal K-cell quantizer of a binary-input channel.
%
%   [cells, mi] = orvane_cells(P, K) is the design of [Qstar, mi] = orvane(P, K), answered by
%   where its cells start instead of the dense K x N Qstar: for N = 10^6 outputs into K = 64
%   cells, 65 numbers in place of 512 MB.
%
%   cells  1 x (K + 1) row of doubles, 1-based as Octave and MATLAB index: cells(z) is the first
%          output of cell z and cells(K + 1) = N + 1, so cell z holds outputs
%          cells(z):cells(z+1)-1, that is P(:, cells(z):cells(z+1)-1). cells(1) = 1. When
%          K >= N, 1:N+1: every output a cell of its own.
%   mi     as for orvane.
%
%   P, K, the design, its promises, its errors and its warning are orvane's (help orvane), but
%   for the result counted: orvane:tooManyOutputs names orvane_cells. The dense quantizer of the same cells is
%   Qstar(z, cells(z):cells(z+1)-1) = 1.
%
%   Example:
%     P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
%     cells = orvane_cells(P, 2)
%     % cells = [1 3 5]: outputs 1..2 and 3..4
%
%   See also orvane, orvane_sort, orvane_info.

% This file carries the help text only: the compiled orvane_cells lies beside it and takes
% precedence whenever it is there.
error('orvane:notCompiled', ...
      'orvane_cells: the compiled orvane_cells is missing beside %s.m; build it and put it there.', ...
      mfilename('fullpath'));
end

%!test
%! ## The example of the help, the identity of K >= N, and a P with no columns.
%! P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
%! assert (orvane_cells (P, 2), [1 3 5]);
%! assert (orvane_cells (P, 9), 1:5);
%! assert (orvane_cells (zeros (2, 0), 3), 1);

%!test
%! ## The same design as orvane's: its Qstar from the cells, the same bits of mi, on both paths.
%! rand ("seed", 3);
%! for P = {orvane_sort(rand (2, 300)), rand(2, 300)}
%!   for K = [1 2 7 40]
%!     [Q, mi] = orvane (P{1}, K);
%!     [cells, mic] = orvane_cells (P{1}, K);
%!     assert (typecast (mic, "uint64"), typecast (mi, "uint64"));
%!     Qc = zeros (K, 300);
%!     for z = 1:K
%!       Qc(z, cells(z):cells(z+1)-1) = 1;
%!     endfor
%!     assert (Qc, Q);
%!   endfor
%! endfor

%!error <Incorrect number of input args> orvane_cells (1)
%!error id=orvane:badP orvane_cells ([1 -1; 1 1], 1)
%!error id=orvane:badK orvane_cells ([1 1; 1 1], NaN)
%!error <orvane_cells returns at most 2 results> [a, b, c] = orvane_cells ([1 1; 1 1], 1);
