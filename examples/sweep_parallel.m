## R = sweep_parallel (snr_db, Ks, workers): the optimal quantizers of a binary-input AWGN channel
## for every pair of SNR and K, designed side by side in worker processes (Octave's parallel
## package, parcellfun).
##
## snr_db   the signal-to-noise ratios, Es/N0 in dB: inputs +1 and -1, noise of standard
##          deviation sigma = 1 / sqrt (2 10^(snr_db / 10)). Default 0:2:10.
## Ks       the cell counts. Default [2 4 8 16].
## workers  the processes (default nproc); 1 designs everything here, one after the other.
##
## Each pair is one task. The worker builds its channel (biawgn_channel, N = 1024 fine outputs)
## and designs it with orvane_cells on one thread: ORVANE_NUM_THREADS is 1 while the workers run,
## since they fill the processors already. It sends back the K + 1 cell boundaries and mi, a few
## numbers, where the channel is 16 KB and the dense quantizer K times that.
##
## R has the fields snr_db, K, N, mi (numel (snr_db) x numel (Ks), bits, orvane's mi) and cells
## (a cell array of that shape: cells{i, j} the boundaries of the design at snr_db(i) and Ks(j),
## 1-based, cell z holding outputs cells(z) to cells(z+1) - 1). The same, bit for bit, for any
## number of workers. Called without results it prints the table of mi.
##
## Needs Octave's parallel package (Debian: octave-parallel; else pkg install -forge parallel).
function varargout = sweep_parallel (snr_db, Ks, workers)
  if (nargin < 1 || isempty (snr_db))
    snr_db = 0:2:10;
  endif
  if (nargin < 2 || isempty (Ks))
    Ks = [2 4 8 16];
  endif
  if (nargin < 3 || isempty (workers))
    workers = nproc ();
  endif
  if (! (isscalar (workers) && workers >= 1 && workers == fix (workers)))
    error ("sweep_parallel: workers must be a positive integer");
  endif
  N = 1024;
  [S, K] = ndgrid (snr_db, Ks);
  ## One task, what a worker computes from the two numbers it is sent: an anonymous function,
  ## which parcellfun sends whole (a subfunction of this file would not reach the workers).
  task = @(snr, k) orvane_cells (biawgn_channel (1 / sqrt (2 * 10^(snr / 10)), N), k);
  if (workers == 1)
    [cells, mi] = cellfun (task, num2cell (S), num2cell (K), "uniformoutput", false);
  else
    if (isempty (pkg ("list", "parallel")))
      error ("sweep_parallel: needs Octave's parallel package (Debian: octave-parallel)");
    endif
    pkg load parallel
    ## The workers inherit the environment when they start: one thread each.
    threads = getenv ("ORVANE_NUM_THREADS");
    setenv ("ORVANE_NUM_THREADS", "1");
    unwind_protect
      [cells, mi] = parcellfun (workers, task, num2cell (S), num2cell (K), ...
                                "uniformoutput", false, "verboselevel", 0);
    unwind_protect_cleanup
      if (isempty (threads))
        unsetenv ("ORVANE_NUM_THREADS");
      else
        setenv ("ORVANE_NUM_THREADS", threads);
      endif
    end_unwind_protect
  endif
  R = struct ("snr_db", snr_db, "K", Ks, "N", N, "mi", reshape ([mi{:}], size (S)));
  R.cells = reshape (cells, size (S));
  if (nargout == 0)
    printf ("Optimal quantizers of the BI-AWGN channel (N = %d fine outputs): I(X;Z) in bits\n", N);
    printf ("Es/N0 dB %s\n", sprintf ("%10s", arrayfun (@(k) sprintf ("K = %d", k), Ks, ...
                                                       "uniformoutput", false){:}));
    for i = 1:numel (snr_db)
      printf ("%8.2f %s\n", snr_db(i), sprintf ("%10.6f", R.mi(i, :)));
    endfor
  else
    varargout{1} = R;
  endif
endfunction

%!test
%! ## Worker processes give what one process gives, bit for bit, and what orvane gives; the
%! ## environment is as it was.
%! threads = getenv ("ORVANE_NUM_THREADS");
%! here = sweep_parallel ([0 3 6], [2 5], 1);
%! there = sweep_parallel ([0 3 6], [2 5], 2);
%! assert (there, here);
%! assert (getenv ("ORVANE_NUM_THREADS"), threads);
%! assert (size (here.mi), [3 2]);
%! assert (all (diff (here.mi, 1, 1) > 0) & all (diff (here.mi, 1, 2) > 0));
%! [Q, mi] = orvane (biawgn_channel (1 / sqrt (2 * 10^0.3), 1024), 5);
%! assert (typecast (here.mi(2, 2), "uint64"), typecast (mi, "uint64"));
%! assert (here.cells{2, 2}, [1, 1 + cumsum(sum (Q, 2))']);

%!error <workers must be a positive integer> sweep_parallel (0, 2, 0)
