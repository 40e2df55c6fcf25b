## A polar code for the binary-input AWGN channel, constructed by degrading with orvane.
##
## Run from the top of orvane's sources, with orvane built (build/octave holds orvane.mex and
## orvane_sort.m):
##   octave-cli --path build/octave --path examples --eval 'polar_construction ("polar.png")'
## or at the Octave prompt: polar_construction, or R = polar_construction (picture, n, mu).
##
## The code has length 2^n (default n = 8) and rate 1/2, for the channel of examples/biawgn.m
## at the design noise level sigma = 0.8 (inputs +1 and -1; about 1.9 dB Eb/N0 at rate 1/2).
## The channel W is that channel seen through N = 1024 fine outputs and quantized by orvane to
## mu cells (default mu = 32). Then the construction by degrading (Tal and Vardy, "How to
## construct polar codes", IEEE Transactions on Information Theory, 2013), with orvane as the
## degrading merge: at each of the n levels every channel is combined with itself into its
## minus and plus channels (polar_combine: mu^2 and 2 mu^2 outputs), each put in
## likelihood-ratio order (orvane_sort) and quantized back to the best mu cells (orvane):
## polar_bit_channels. Each bit channel so found is degraded with respect to the true one, so
## its error probability is an upper bound on the true one.
##
## It prints the channel, the construction's time, what the bit channels pass, and the
## information set: the rate * 2^n bit channels of smallest error probability (ties to the
## lower index), with the union bound on the block error of successive cancellation decoding
## (the sum of their error probabilities). It draws the bit channels' error probabilities,
## sorted, on a log scale into a PNG (default polar_construction.png), the information set's
## edge marked. R holds the numbers: fields n, mu, sigma, rate, IW (I(W) in bits), pe and mi
## (per bit channel, Arikan's numbering), info (the information set, indices in increasing
## order), bound and seconds.
##
## The benchmark setting n = 10, mu = 128 asks for about 2000 designs of up to 32768 outputs.
function varargout = polar_construction (picture, n, mu)
  if (nargin < 1 || isempty (picture))
    picture = "polar_construction.png";
  endif
  if (nargin < 2)
    n = 8;
  endif
  if (nargin < 3)
    mu = 32;
  endif
  sigma = 0.8;
  rate = 0.5;
  fine = 1024;

  P = biawgn_channel (sigma, fine);
  z = (1:mu) * orvane (P, mu);
  W = [accumarray(z', P(1, :)')'; accumarray(z', P(2, :)')'];
  start = tic ();
  [pe, mi] = polar_bit_channels (W, n, mu);
  seconds = toc (start);

  [~, best] = sort (pe);                  # stable: equal error probabilities by index
  info = sort (best(1:round (rate * 2^n)));
  R = struct ("n", n, "mu", mu, "sigma", sigma, "rate", rate, "IW", information (W), ...
              "pe", pe, "mi", mi, "info", info, "bound", sum (pe(info)), "seconds", seconds);

  printf ("Polar code of length 2^%d = %d, rate %g, on the binary-input AWGN channel with\n", ...
          n, 2^n, rate);
  printf ("sigma = %g (Eb/N0 = %.2f dB at this rate).\n", sigma, ...
          10 * log10 (1 / (2 * rate * sigma^2)));
  printf ("W: %d fine outputs quantized by orvane to mu = %d cells, I(W) = %.6f bits\n", ...
          fine, mu, R.IW);
  printf ("(the fine channel: %.6f).\n", information (P));
  printf ("Degrading construction: %d channels combined and quantized to %d cells in %.2f s.\n", ...
          2^(n + 1) - 2, mu, seconds);
  printf ("The bit channels pass %.4f bits of the %.4f that 2^n uses of W pass.\n", ...
          sum (mi), 2^n * R.IW);
  printf ("Information set: the %d bit channels of smallest error probability; union bound\n", ...
          numel (info));
  printf ("on the block error of successive cancellation decoding: %.3g.\n", R.bound);

  draw (R, picture);
  printf ("Picture: %s\n", picture);
  if (nargout > 0)
    varargout{1} = R;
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
    k = numel (R.info);
    x = 1:numel (pe);
    ## log10 on a linear axis, labelled in powers of ten: gnuplot drops log-axis ticks this low.
    y = log10 (pe(shown));
    bottom = floor (min (y));
    step = max (1, ceil (-bottom / 8));
    ticks = -step * ceil (-bottom / step):step:0;
    plot (x(shown), y, "-", "linewidth", 2, [k k] + 0.5, [ticks(1) 0], "k--", "linewidth", 1.5);
    xlim ([1 numel(pe)]);
    ylim ([ticks(1) 0]);
    set (gca, "ytick", ticks, ...
              "yticklabel", arrayfun (@(t) sprintf ("10^{%d}", t), ticks, "uniformoutput", false));
    xlabel ("bit channels, sorted by error probability");
    ylabel ("MAP error probability (upper bound)");
    title (sprintf ("Polar code of length %d, BI-AWGN sigma = %g, mu = %d cells", ...
                    numel (pe), R.sigma, R.mu));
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
