function varargout = orvane(varargin)
%ORVANE  Optimal K-cell quantizer of a binary-input channel.
%
%   [Qstar, mi] = orvane(P, K) groups the N outputs of a channel with a binary input X into K
%   cells, each a run of consecutive outputs, so that the mutual information I(X;Z) between X,
%   taken as equally likely to be 0 or 1, and the cell index Z is as large as possible. The
%   search is exact. When the outputs are in likelihood-ratio order it takes a few passes over
%   the outputs whatever K is (a penalty per cell, searched until the best grouping has K
%   cells: N = 10^6 outputs into 1024 cells in well under a second on one thread), or, for the
%   fewest cells, a dynamic program over output positions in O(N K log N); in any other order
%   it examines every cell, O(N^2 K).
%
%   P      real, full, double 2 x N matrix, one column per channel output y. P(1,y) is the
%          probability of output y when the input is 0, P(2,y) when it is 1. A P of more rows
%          warns orvane:extraRows (naming the transpose when P has 2 columns) and its first
%          two rows are read. Entries must be finite and nonnegative; the rows need not sum to 1
%          (nothing is normalised). Cells are runs of consecutive columns, so put the outputs in the
%          order in which they may be grouped: likelihood-ratio order, P(1,y)/P(2,y) rising or
%          falling along the columns, which orvane_sort gives any P; in that order the
%          design is the best of all deterministic quantizers into K cells.
%   K      number of cells, a real double. Only its first element counts, truncated toward
%          zero (2.9 counts as 2).
%   Qstar  K x N matrix of 0s and 1s: Qstar(z,y) is 1 when output y lies in cell z. Every
%          column holds exactly one 1; cell 1 starts at output 1, each next cell where the
%          one before it ends. Of groupings whose computed information ties exactly, the one
%          whose last cells start earliest is returned. For outputs in likelihood-ratio order
%          the grouping is optimal: its information is within 1e-12 (relative) of the best
%          wherever the information is well above the rounding of the channel's weight (about
%          1e-16 times the sum of P's entries). Below that, on a nearly uninformative channel
%          (rows that differ by some 1e-7 of their size), the rounding of the cell costs bounds
%          the loss in that weight instead: within about 1.5e-16 times the sum of P's entries
%          of the best, which may be a large share of so little (21% has been seen), and mi
%          may be off by as much; orvane_info measures any grouping without that error.
%          Groupings closer than the rounding (mirror images of a symmetric channel, equal
%          ratios) may go either way, the same way on every machine and thread count.
%          Qstar takes 8 K N bytes, which Octave holds twice as it returns: for large N and
%          K making it is most of a call (N = 10^6, K = 1024: 8 GB, some 40 times the time
%          of the design itself). orvane_cells answers the same design with its K + 1 cell
%          boundaries.
%   mi     I(X;Z) in bits, plus 1e-15 for each cell (every cell's cost carries it): the costs
%          of the chosen cells, each from sums over its outputs in order, added cell by cell.
%          A channel whose entries sum to less than 2^-10 or more than 2^10 is designed
%          scaled by a power of two, so the 1e-15 never decides its grouping; mi is still
%          that of the P given. For inputs not equally likely, design the joint weights and
%          measure with orvane_info (help orvane_info):
%            Q = orvane([p0 * P(1,:); p1 * P(2,:)], K); mi = orvane_info(P, Q, [p0 p1]);
%
%   When K >= N no design is needed: Qstar is the N x N identity, every output a cell of its
%   own, and mi is I(X;Y) of the channel itself, again plus 1e-15 for each of the N cells.
%   A P with no columns gives a 0 x 0 Qstar.
%
%   Threads: a design uses up to ORVANE_NUM_THREADS threads, else OMP_NUM_THREADS, else no
%   more than the processors this process may use (its affinity and CPU quota), less those
%   other work keeps busy when it may run on every processor of the machine (the one-minute
%   load average less this process's own part); values that are not positive integers are
%   ignored, no design starts more than 256, and a small design runs on one. Set
%   ORVANE_NUM_THREADS (setenv in the session, or in the environment before it starts) to
%   choose the count: in a parfor pool or a batch of processes, ORVANE_NUM_THREADS=1 in each
%   worker. The result is the same for every count. Ctrl-C stops a design within about 0.1 s,
%   at any N and K; in Octave it then ends the statement as in Octave's own functions (a loop
%   with try/catch included), and SIGTERM and SIGHUP end Octave as they do elsewhere; in
%   MATLAB the call ends in orvane:interrupted.
%
%   Errors, by identifier (catch them with try/catch and err.identifier):
%     orvane:nargin          "Incorrect number of input args.": not exactly two arguments.
%     orvane:tooManyOutputs  more than two results requested.
%     orvane:badP            P is not a real, full, double 2-D matrix; P has more than
%                            2147483647 columns, or fewer than 2 rows when a design or mi
%                            needs both; an entry is NaN, infinite or negative; the entries
%                            are so large that their sums overflow.
%     orvane:badK            K is not a real, full, double array; K is empty or NaN; K is
%                            below 1 while K < N.
%     orvane:tooLarge        the storage the call needs for this N and K (the design's
%                            tables, the result) is more than the process can still take:
%                            the smallest of the memory the system has available, its
%                            control group's memory limit less its usage, and its
%                            address-space and data limits (ulimit -v, -d) less what it has
%                            mapped; the message gives the bytes and names the limit. It is
%                            checked before anything is taken.
%     orvane:outOfMemory     memory ran out during the call.
%     orvane:interrupted     the design was stopped (Ctrl-C); nothing is returned. Octave
%                            answers Ctrl-C itself instead, ending the statement.
%     orvane:internal        a failure inside the C++ run-time library (a bug: please report).
%     orvane:notCompiled     this help file ran in place of the compiled orvane: it is missing.
%   and, of the functions beside it (help orvane_info, help orvane_sort):
%     orvane:badCells        orvane_info: the grouping is neither a K x N quantizer nor a row
%                            of cell boundaries.
%     orvane:badPrior        orvane_info: the prior is not two finite, nonnegative numbers, not
%                            both 0.
%   Warning (the call goes on):
%     orvane:extraRows       P has more than 2 rows, of which the first two are read.
%
%   Example:
%     P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
%     [Qstar, mi] = orvane(P, 2)
%     % Qstar = [1 1 0 0; 0 0 1 1], mi = 0.1187 bits
%     Qid = orvane(P, 4)
%     % Qid = eye(4): K >= N gives one cell per output
%
%   The worked examples in orvane's sources (in the Octave package too): biawgn designs
%   quantizers of a binary-input AWGN channel and compares them with uniform ones;
%   polar_construction constructs a polar code by degrading, with orvane_sort and orvane.
%
%   See also orvane_cells, orvane_curve, orvane_batch, orvane_sort, orvane_info.

% This file carries the help text only: the compiled orvane (orvane.mex in Octave, orvane.mexa64,
% .mexw64, .mexmaci64 or .mexmaca64 in MATLAB) lies beside it and takes precedence whenever it is
% there.
error('orvane:notCompiled', ...
      'orvane: the compiled orvane is missing beside %s.m; build it and put it there.', ...
      mfilename('fullpath'));
end

%!function I = info_bits (C)
%!  ## I(X;Z) in bits of cells with sums C (2 x K), equally likely input.
%!  I = 0.5 * sum (sum (C .* log2 (C ./ (0.5 * sum (C, 1)))));
%!endfunction

%!test
%! ## The example of the help, and K >= N: the identity, mi that of the channel itself; mi
%! ## carries 1e-15 for each cell.
%! P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
%! [Qstar, mi] = orvane (P, 2);
%! assert (Qstar, [1 1 0 0; 0 0 1 1]);
%! assert (mi - 2e-15, info_bits ([0.7 0.3; 0.3 0.7]), 1e-15);
%! [Q, mi] = orvane (P, 4);
%! assert (Q, eye (4));
%! assert (mi - 4e-15, info_bits (P), 1e-15);

%!test
%! ## Cells are runs; each column holds one 1; more cells never pass less.
%! rand ("seed", 1);
%! P = orvane_sort (rand (2, 40));
%! last = 0;
%! for K = 1:6
%!   [Q, mi] = orvane (P, K);
%!   assert (sum (Q, 1), ones (1, 40));
%!   assert (all (diff ((1:K) * Q) >= 0));
%!   assert (mi >= last);
%!   last = mi;
%! endfor

%!warning <only the first two are read> orvane ([0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4; 1 1 1 1], 2);
%!warning <pass P.' instead> orvane ([0.4 0.6; 0.6 0.4; 0.5 0.5], 1);
%!warning id=orvane:extraRows orvane_cells ([1 1; 1 1; 1 1], 1);
%!error <Incorrect number of input args> orvane (1)
%!error id=orvane:badP orvane ([1 -1; 1 1], 1)
%!error id=orvane:badK orvane ([1 1; 1 1], NaN)
%!error id=orvane:tooManyOutputs [a, b, c] = orvane ([1 1; 1 1], 1);
