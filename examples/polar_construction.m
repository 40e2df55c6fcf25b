## [frozen, order, pe, R] = polar_construction (n, design_snr_db, rate, mu, "picture", file):
## the frozen set of a polar code for the binary-input AWGN channel, constructed by degrading.
##
## The code has length N = 2^n and k = round (rate * N) information bits, for the binary-input
## AWGN channel (inputs +1 and -1) at the design signal-to-noise ratio design_snr_db: Eb/N0 in
## dB at this rate, so the noise has sigma = 1 / sqrt (2 rate 10^(design_snr_db / 10)) (Es/N0 is
## Eb/N0 + 10 log10 (rate)). Defaults, also for an empty argument: n = 8, design_snr_db = 2,
## rate = 1/2, mu = 32.
##
## frozen  the N - k frozen bit indices, 1-based, increasing.
## order   all N bit indices from the most reliable bit channel to the least (error
##         probability increasing, equal ones by index): order(1:k), sorted, is the
##         information set, and order(1:j) that of any other j information bits.
## pe      1 x N, pe(i) an upper bound on the MAP error probability of bit channel i.
## R       everything in one struct: n, mu, snr_db, sigma, rate, k, IW (I(W) in bits), pe, mi
##         (per bit channel, in bits), order, info (the information set, increasing), frozen,
##         bound (the union bound on the block error of successive cancellation decoding, the
##         sum of pe over the information set) and seconds (the time of the construction).
##
## Bit channel i is the channel of u(i) for the encoder x = u F^(x n), F = [1 0; 1 1], decoded
## by successive cancellation in the order of u, and for Arikan's x = u B F^(x n) alike (B, the
## bit reversal, only reorders x).
##
## The construction by degrading (Tal and Vardy, "How to construct polar codes", IEEE
## Transactions on Information Theory, 2013), with orvane as the degrading merge: the channel W
## is the AWGN channel seen through 1024 fine outputs (biawgn_channel) and quantized by orvane to
## mu cells; then at each of the n levels every channel is combined with itself into its minus
## and plus channels (polar_combine: mu^2 and 2 mu^2 outputs), each put in likelihood-ratio order
## (orvane_sort) and quantized back to the best mu cells (orvane_batch, a level's designs in few
## calls): polar_bit_channels. Each bit channel so found is degraded with respect to the true one,
## so its error probability bounds the true one's from above. A larger mu tightens the bounds.
##
## Called without results, it prints the construction: the channel, its time, what the bit
## channels pass, the information set's union bound. "picture", file draws the bit channels'
## error probabilities, sorted, on a log scale into that PNG, the information set's edge marked.
## The default takes a few seconds, most of them in combining and sorting the channels;
## n = 10, mu = 128 asks for some 2000 designs of up to 32768 outputs, minutes.
##
## Example: frozen = polar_construction (10, 1.5) is the frozen set of a rate-1/2 code of length
## 1024 designed at Eb/N0 = 1.5 dB.
function [frozen, order, pe, R] = polar_construction (varargin)
  named = find (cellfun (@ischar, varargin), 1);
  if (isempty (named))
    named = nargin + 1;
  endif
  if (named > 5)
    error ("polar_construction: at most four numbers (n, design_snr_db, rate, mu) before the options");
  endif
  args = {8, 2, 0.5, 32};
  given = ! cellfun (@isempty, varargin(1:named-1));
  args(given) = varargin(given);
  [n, snr_db, rate, mu] = args{:};
  picture = "";
  options = varargin(named:end);
  if (mod (numel (options), 2) != 0)
    error ("polar_construction: options come in pairs: \"picture\", file");
  endif
  for i = 1:2:numel (options)
    if (! strcmpi (options{i}, "picture"))
      error ("polar_construction: unknown option \"%s\"", options{i});
    elseif (! ischar (options{i + 1}))
      error ("polar_construction: the picture must be a file name");
    endif
    picture = options{i + 1};
  endfor
  if (! (isscalar (snr_db) && isreal (snr_db) && isfinite (snr_db)))
    error ("polar_construction: design_snr_db must be a finite real number");
  endif
  if (! (isscalar (rate) && isreal (rate) && rate > 0 && rate <= 1))
    error ("polar_construction: rate must be a number above 0 and at most 1");
  endif
  if (! (isscalar (n) && n >= 0 && n == fix (n)))
    error ("polar_construction: n must be a nonnegative integer");
  endif

  sigma = 1 / sqrt (2 * rate * 10^(snr_db / 10));
  fine = 1024;
  P = biawgn_channel (sigma, fine);
  if (mu < fine)
    z = (1:mu) * orvane (P, mu);
    W = [accumarray(z', P(1, :)')'; accumarray(z', P(2, :)')'];
  else
    W = P;
  endif
  start = tic ();
  [pe, mi] = polar_bit_channels (W, n, mu);
  seconds = toc (start);

  N = 2^n;
  k = round (rate * N);
  [~, order] = sort (pe);                 # stable: equal error probabilities by index
  info = sort (order(1:k));
  frozen = sort (order(k+1:end));
  R = struct ("n", n, "mu", mu, "snr_db", snr_db, "sigma", sigma, "rate", rate, "k", k, ...
              "IW", information (W), "pe", pe, "mi", mi, "order", order, "info", info, ...
              "frozen", frozen, "bound", sum (pe(info)), "seconds", seconds);

  if (nargout == 0)
    printf ("Polar code of length 2^%d = %d with %d information bits (rate %g), designed for\n", ...
            n, N, k, rate);
    printf ("the binary-input AWGN channel at Eb/N0 = %g dB (sigma = %.4f).\n", snr_db, sigma);
    printf ("W: %d fine outputs quantized by orvane to mu = %d cells, I(W) = %.6f bits\n", ...
            fine, mu, R.IW);
    printf ("(the fine channel: %.6f).\n", information (P));
    printf ("Degrading construction: %d channels combined and quantized to %d cells in %.2f s.\n", ...
            2^(n + 1) - 2, mu, seconds);
    printf ("The bit channels pass %.4f bits of the %.4f that 2^n uses of W pass.\n", ...
            sum (mi), N * R.IW);
    printf ("Information set: the %d bit channels of smallest error probability; union bound\n", k);
    printf ("on the block error of successive cancellation decoding: %.3g.\n", R.bound);
  endif
  if (! isempty (picture))
    draw (R, picture);
    if (nargout == 0)
      printf ("Picture: %s\n", picture);
    endif
  endif
endfunction

## I(X;Y) of the channel C itself: its one bit channel of a code of length 2^0.
function I = information (C)
  [~, I] = polar_bit_channels (C, 0, columns (C));
endfunction

function draw (R, picture)
  warning ("off", "Octave:gnuplot-graphics", "local");
  warning ("off", "print:nogs", "local");
  fig = figure ("visible", "off", "paperunits", "inches", "paperposition", [0 0 10 6]);
  unwind_protect
    pe = sort (R.pe);
    shown = pe > 0;                       # an error probability below the double range is 0
    k = R.k;
    x = 1:numel (pe);
    ## log10 on a linear axis, labelled in powers of ten: gnuplot drops log-axis ticks this low.
    y = log10 (pe(shown));
    bottom = floor (min ([y -1]));
    step = max (1, ceil (-bottom / 8));
    ticks = -step * ceil (-bottom / step):step:0;
    plot (x(shown), y, "-", "linewidth", 2, [k k] + 0.5, [ticks(1) 0], "k--", "linewidth", 1.5);
    xlim ([1 max(2, numel (pe))]);
    ylim ([ticks(1) 0]);
    set (gca, "ytick", ticks, ...
              "yticklabel", arrayfun (@(t) sprintf ("10^{%d}", t), ticks, "uniformoutput", false));
    xlabel ("bit channels, sorted by error probability");
    ylabel ("MAP error probability (upper bound)");
    title (sprintf ("Polar code of length %d, BI-AWGN at Eb/N0 = %g dB, mu = %d cells", ...
                    numel (pe), R.snr_db, R.mu));
    label = sprintf ("  information set: %d bit channels on the left", k);
    text (k + 0.5, ticks(1) / 2, label, "horizontalalignment", "left");
    grid on;
    if (strcmp (graphics_toolkit (fig), "gnuplot"))
      device = "-dpngcairo";   # gnuplot draws the PNG itself, no Ghostscript needed
    else
      device = "-dpng";
    endif
    print (fig, device, picture);
  unwind_protect_cleanup
    close (fig);
  end_unwind_protect
endfunction

%!test
%! ## What it returns: the frozen set, the order and the bounds agree with one another.
%! [frozen, order, pe, R] = polar_construction (5, 2, 0.5, 8);
%! assert ([R.n R.mu R.snr_db R.rate R.k], [5 8 2 0.5 16]);
%! assert (R.sigma, 1 / sqrt (10^0.2), 1e-15);
%! assert (size (pe), [1 32]);
%! assert (sort (order), 1:32);
%! assert (issorted (pe(order)));
%! assert (frozen, sort (order(17:end)));
%! assert (R.info, sort (order(1:16)));
%! assert (max (pe(R.info)) <= min (pe(frozen)));
%! assert ({R.frozen, R.order, R.pe}, {frozen, order, pe});
%! assert (R.bound, sum (pe(R.info)));
%! assert (sum (R.mi) <= 32 * R.IW + 1e-12);
%! ## Polarization: the all-minus bit channel is frozen, the all-plus one carries information.
%! assert (frozen(1), 1);
%! assert (order(1), 32);
%! ## A higher design SNR and a larger mu give smaller bounds.
%! [~, ~, pe_hi] = polar_construction (5, 4, 0.5, 8);
%! assert (all (pe_hi <= pe));
%! [~, ~, pe_fine] = polar_construction (5, 2, 0.5, 32);
%! assert (sum (pe_fine(R.info)) < R.bound);

%!test
%! ## Defaults fill what is empty or missing; rate 1 freezes nothing, rate 1/N all but one.
%! [~, ~, ~, R] = polar_construction ([], [], [], 4);
%! assert ([R.n R.snr_db R.rate R.mu], [8 2 0.5 4]);
%! [~, ~, ~, R] = polar_construction (3);
%! assert ([R.n R.snr_db R.rate R.mu], [3 2 0.5 32]);
%! assert (polar_construction (3, 2, 1), zeros (1, 0));
%! [frozen, order] = polar_construction (3, 2, 1/8);
%! assert (frozen, 1:7);
%! assert (order(1), 8);

%!test
%! ## Without results it prints the construction; the picture is a PNG.
%! picture = [tempname() ".png"];
%! unwind_protect
%!   out = evalc ("polar_construction (5, [], [], 8, 'picture', picture)");
%!   [~, ~, ~, R] = polar_construction (5, [], [], 8);
%!   assert (! isempty (strfind (out, "Polar code of length 2^5 = 32 with 16 information bits")));
%!   bound = sprintf ("the block error of successive cancellation decoding: %.3g.", R.bound);
%!   assert (! isempty (strfind (out, bound)));
%!   assert (! isempty (strfind (out, ["Picture: " picture])));
%!   fid = fopen (picture, "rb");
%!   magic = fread (fid, 8)';
%!   fclose (fid);
%!   assert (magic, [137 80 78 71 13 10 26 10]);
%!   assert (evalc ("[f, o] = polar_construction (3, [], [], 4);"), "");
%! unwind_protect_cleanup
%!   if (exist (picture, "file"))
%!     unlink (picture);
%!   endif
%! end_unwind_protect

%!error <at most four numbers> polar_construction (3, 2, 0.5, 8, 1)
%!error <unknown option "colour"> polar_construction (3, "colour", "red")
%!error <options come in pairs> polar_construction (3, "picture")
%!error <picture must be a file name> polar_construction (3, "picture", 1)
%!error <design_snr_db must be a finite real number> polar_construction (3, Inf)
%!error <rate must be a number above 0 and at most 1> polar_construction (3, 2, 1.5)
%!error <rate must be a number above 0 and at most 1> polar_construction (3, 2, 0)
%!error <n must be a nonnegative integer> polar_construction (-1)
%!error <mu must be an integer of at least 2> polar_construction (3, 2, 0.5, 1)
