## What optimal quantization buys on a binary-input AWGN channel.
##
## Run from the top of orvane's sources, with orvane built (build/octave holds orvane.mex):
##   octave-cli --path build/octave --path examples --eval 'biawgn ("biawgn.png")'
## or, at the Octave prompt with both folders on the path: biawgn, or R = biawgn (picture).
##
## The channel (biawgn_channel): inputs +1 and -1, Gaussian noise of standard deviation
## sigma = 0.8, the output cut into N = 1024 fine bins in likelihood-ratio order. For K = 2, 4,
## 8, 16 and 32 cells it prints a table: K; I(X;Z) of orvane's optimal quantizer (its mi,
## which carries 1e-15 for each cell); I(X;Z) of the uniform quantizer with K cells, each
## N/K consecutive fine bins, that is equal widths on the same range; and I(X;Y) of the fine
## channel, which no quantizer of it can pass. Then the optimal cell boundaries, in units of
## the output y, for the smaller K. All informations are in bits, the input equally likely.
##
## It writes a PNG (default biawgn.png in the current folder): I(X;Z) against K for both
## quantizers with I(X;Y) as a line, and below, on the output axis, the optimal boundaries for
## each K over the two conditional densities of y. R holds the numbers: fields sigma, N, K,
## optimal, uniform, fine and boundaries (a cell array, one row vector per K).
function varargout = biawgn (picture)
  if (nargin < 1)
    picture = "biawgn.png";
  endif
  sigma = 0.8;
  N = 1024;
  Ks = [2 4 8 16 32];

  [P, edges] = biawgn_channel (sigma, N);
  R = struct ("sigma", sigma, "N", N, "K", Ks, "optimal", [], "uniform", [], ...
              "fine", information (P), "boundaries", {cell(1, numel (Ks))});
  for i = 1:numel (Ks)
    K = Ks(i);
    [Q, mi] = orvane (P, K);
    R.optimal(i) = mi;
    R.uniform(i) = information (group (P, ceil ((1:N) * K / N)));
    last = arrayfun (@(z) find (Q(z, :), 1, "last"), 1:K-1);
    R.boundaries{i} = edges(last + 1);
  endfor

  printf ("Binary-input AWGN channel: inputs +1 and -1, noise sigma = %g,\n", sigma);
  A = edges(end-1) + (edges(3) - edges(2));
  printf ("seen through N = %d outputs in likelihood-ratio order (uniform bins on [%g, %g],\n", ...
          N, -A, A);
  printf ("the outer two open).\n\n");
  printf ("   K   I(X;Z) orvane   I(X;Z) uniform   I(X;Y) fine\n");
  for i = 1:numel (Ks)
    printf ("%4d   %13.6f   %14.6f   %11.6f\n", Ks(i), R.optimal(i), R.uniform(i), R.fine);
  endfor
  printf ("\nOptimal cell boundaries on the output axis:\n");
  for i = find (Ks <= 8)
    printf ("  K = %d: %s\n", Ks(i), sprintf (" %+.3f", R.boundaries{i}));
  endfor

  draw (R, P, edges, picture);
  printf ("\nPicture: %s\n", picture);
  if (nargout > 0)
    varargout{1} = R;
  endif
endfunction

## I(X;Y) in bits of a channel P (2 x N) with equally likely inputs; 0 log 0 counts as 0.
function I = information (P)
  py = 0.5 * (P(1, :) + P(2, :));
  T = 0.5 * P .* log2 (P ./ py);
  T(P == 0) = 0;
  I = sum (T(:));
endfunction

## The channel seen through cells: output y goes to cell z(y).
function C = group (P, z)
  C = [accumarray(z(:), P(1, :)')'; accumarray(z(:), P(2, :)')'];
endfunction

function draw (R, P, edges, picture)
  warning ("off", "Octave:gnuplot-graphics", "local");
  warning ("off", "print:nogs", "local");
  fig = figure ("visible", "off", "paperunits", "inches", "paperposition", [0 0 10 8.75]);
  unwind_protect
    axes ("position", [0.11 0.59 0.85 0.35]);
    k = log2 (R.K);
    plot (k, R.optimal, "o-", "linewidth", 2, "markersize", 7, ...
          k, R.uniform, "s-", "linewidth", 2, "markersize", 7, ...
          [k(1) - 0.3, k(end) + 0.3], R.fine * [1 1], "k--", "linewidth", 1.5);
    set (gca, "xtick", k, "xticklabel", arrayfun (@num2str, R.K, "uniformoutput", false));
    xlim ([k(1) - 0.3, k(end) + 0.3]);
    ylim ([floor(50 * min ([R.optimal R.uniform])) / 50, R.fine + 0.01]);
    xlabel ("K, number of cells");
    ylabel ("bits");
    title (sprintf ("Binary-input AWGN, sigma = %g, N = %d fine outputs", R.sigma, R.N));
    legend ("I(X;Z), orvane (optimal)", "I(X;Z), uniform quantizer", ...
            "I(X;Y), fine channel", "location", "southeast");
    grid on;

    axes ("position", [0.11 0.1 0.85 0.33]);
    A = edges(end-1);
    centre = [edges(2) - (edges(3) - edges(2)) / 2, ...
              (edges(2:end-2) + edges(3:end-1)) / 2, A + (edges(3) - edges(2)) / 2];
    width = edges(3) - edges(2);
    density = P / width;
    scale = (numel (R.K) + 0.6) / max (density(:));
    plot (centre, density(1, :) * scale, "-", "color", [0.55 0.75 0.95], "linewidth", 1.5, ...
          centre, density(2, :) * scale, "-", "color", [0.95 0.7 0.55], "linewidth", 1.5);
    hold on;
    for i = 1:numel (R.K)
      b = R.boundaries{i};
      plot ([b; b], i + [-0.35; 0.35] * ones (size (b)), "k-", "linewidth", 1.5);
    endfor
    text (-1, numel (R.K) + 0.72, "x = -1", "horizontalalignment", "center", "color", [0.85 0.45 0.25]);
    text (1, numel (R.K) + 0.72, "x = +1", "horizontalalignment", "center", "color", [0.25 0.5 0.85]);
    hold off;
    xlim ([-A, A]);
    ylim ([0.4, numel(R.K) + 1]);
    set (gca, "ytick", 1:numel (R.K), ...
              "yticklabel", arrayfun (@(K) sprintf ("K = %d", K), R.K, "uniformoutput", false));
    xlabel ("channel output y");
    title ("Optimal cell boundaries, over the densities of y given x");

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
%! ## The example's run: the table it prints, the numbers it returns, the PNG it writes.
%! picture = [tempname() ".png"];
%! unwind_protect
%!   out = evalc ("R = biawgn (picture);");
%!   assert (R.K, [2 4 8 16 32]);
%!   assert (R.optimal(1), R.uniform(1), 1e-12);
%!   assert (all (R.optimal(2:end) > R.uniform(2:end)));
%!   assert (all (diff (R.optimal) > 0));
%!   assert (all (R.optimal < R.fine));
%!   assert (R.fine, 0.6372, 1e-4);
%!   assert (cellfun (@numel, R.boundaries), R.K - 1);
%!   assert (! isempty (strfind (out, "   K   I(X;Z) orvane   I(X;Z) uniform   I(X;Y) fine")));
%!   for i = 1:numel (R.K)
%!     row = sprintf ("%4d   %13.6f   %14.6f   %11.6f\n", R.K(i), R.optimal(i), R.uniform(i), R.fine);
%!     assert (! isempty (strfind (out, row)), row);
%!   endfor
%!   assert (! isempty (strfind (out, ["Picture: " picture])));
%!   fid = fopen (picture, "rb");
%!   magic = fread (fid, 8)';
%!   fclose (fid);
%!   assert (magic, [137 80 78 71 13 10 26 10]);
%! unwind_protect_cleanup
%!   if (exist (picture, "file"))
%!     unlink (picture);
%!   endif
%! end_unwind_protect
