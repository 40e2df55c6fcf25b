function varargout = orvane_batch(varargin)
%ORVANE_BATCH  Many optimal quantizers at once: one call for a whole level of a construction.
%
%   [Qs, mis] = orvane_batch(Ps, K) designs every channel of the cell array Ps as orvane does:
%   Qs{i} and mis(i) are [Qs{i}, mis(i)] = orvane(Ps{i}, K(i)), bit for bit. The designs are
%   independent and run side by side, each on one thread, as many at once as the processors
%   allow (the thread rule of orvane: ORVANE_NUM_THREADS, OMP_NUM_THREADS, else the processors
%   the process may use that other work leaves idle). A polar-code construction, thousands of
%   designs of some thousand outputs each, keeps every core busy this way where one design at a
%   time cannot.
%
%   Ps   cell array of channels, each as orvane takes P (a real, full, double matrix of 2 rows).
%   K    the cells of every design: one number for all, or one for each channel (numel(Ps)
%        elements); each as orvane takes K.
%   Qs   cell array of the shape of Ps: Qs{i} the quantizer of Ps{i}.
%   mis  double array of the shape of Ps: mis(i) the mi of Ps{i}.
%
%   Errors: orvane's, each naming the channel it is about ("Ps{3}: P must hold finite,
%   nonnegative probabilities."), and:
%     orvane:badBatch   Ps is not a cell array.
%     orvane:badK       K is not a real, full, double array, or has neither 1 nor numel(Ps)
%                       elements.
%   The size check covers every result and the designs that run at once; Ctrl-C stops them all
%   (orvane:interrupted).
%
%   Example:
%     P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
%     [Qs, mis] = orvane_batch({P, P(:, end:-1:1)}, [2 3]);
%     % Qs{1} = [1 1 0 0; 0 0 1 1], Qs{2} = orvane(P(:, end:-1:1), 3)
%
%   See also orvane, orvane_cells.

% This file carries the help text only: the compiled orvane_batch lies beside it and takes
% precedence whenever it is there.
error('orvane:notCompiled', ...
      'orvane_batch: the compiled orvane_batch is missing beside %s.m; build it and put it there.', ...
      mfilename('fullpath'));
end

%!test
%! ## Each design as its own call gives it, bit for bit, on both paths and with one K for all;
%! ## the shapes of Ps come back.
%! rand ("seed", 5);
%! Ps = {orvane_sort(rand (2, 400)), rand(2, 300), [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4]; ...
%!       orvane_sort(rand (2, 50)), rand(2, 9), zeros(2, 0)};
%! K = [7 3 5 2 2 4];
%! [Qs, mis] = orvane_batch (Ps, K);
%! assert (size (Qs), [2 3]);
%! assert (size (mis), [2 3]);
%! for i = 1:numel (Ps)
%!   [Q, mi] = orvane (Ps{i}, K(i));
%!   assert (Qs{i}, Q);
%!   assert (typecast (mis(i), "uint64"), typecast (mi, "uint64"));
%! endfor
%! Qs = orvane_batch (Ps(1, :), 2);
%! assert (Qs{3}, [1 1 0 0; 0 0 1 1]);
%! assert (orvane_batch ({}, 2), cell (0, 0));

%!warning <Ps\{2\}: .*2 x N> orvane_batch ({[1 1; 1 1], [1 2 3; 1 2 3; 1 2 3]}, 1);
%!error <Ps\{2\}: P must hold finite> orvane_batch ({[1 1; 1 1], [1 -1; 1 1]}, 1)
%!error <Ps\{1\}: P must be a real, full, double matrix> orvane_batch ({single([1 1; 1 1])}, 1)
%!error id=orvane:badBatch orvane_batch ([1 1; 1 1], 1)
%!error <one for each of the 2 channels> orvane_batch ({[1 1; 1 1], [1 1; 1 1]}, [1 1 1])
%!error <Incorrect number of input args> orvane_batch ({})
