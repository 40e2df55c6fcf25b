## [pe, mi] = polar_bit_channels (W, n, mu, design): the bit channels of a polar code of length
## 2^n on W, each degraded to at most mu outputs; the construction loop of polar_construction.
##
## W is the channel (2 x N, as orvane takes it). Level by level, every channel is combined with
## itself (polar_combine) into its minus and plus channels; a combined channel with more than mu
## outputs is put in likelihood-ratio order (orvane_sort) and quantized to mu cells, each cell
## the sum of its outputs. The quantized channel is degraded with respect to the true one, so
## its error probability is an upper bound and its information a lower bound.
##
## Bit channel i (1-based) is the channel of u(i) for the encoder x = u F^(x n), the n-fold
## Kronecker power of F = [1 0; 1 1], decoded by successive cancellation in the order of u; the
## same bit channel as for Arikan's encoder x = u B F^(x n), whose bit reversal B only reorders
## x. The bits of i - 1, most significant first, say which of minus (0) and plus (1) made it at
## the first level, the second, ..., the last.
##
## A level's quantizers are designed many at a time, by orvane_batch, in calls whose combined
## channels and dense results stay within about 256 MB (a level at mu = 128 would hold some
## 32 GB of quantizers at once). design (optional) is called in its place as Qs = design (Ps, mu)
## on each sorted channel Ps and must return the K x N grouping as orvane does; a benchmark
## passes a timed wrapper.
##
## pe(i) is the MAP error probability of bit channel i, 1/2 sum over y of min(W(1, y), W(2, y))
## for its equally likely input; mi(i) its mutual information in bits (0 log 0 = 0).
function [pe, mi] = polar_bit_channels (W, n, mu, design)
  if (nargin < 4)
    design = [];
  endif
  if (! (isscalar (n) && n >= 0 && n == fix (n)))
    error ("polar_bit_channels: n must be a nonnegative integer");
  endif
  if (! (isscalar (mu) && mu >= 2 && mu == fix (mu)))
    error ("polar_bit_channels: mu must be an integer of at least 2");
  endif
  channels = {W};
  for level = 1:n
    M = numel (channels);
    next = cell (1, 2 * M);
    ## Bytes a channel's combinations (3 c^2 outputs), their sorted copies and their quantizers
    ## take while its part of the level is designed.
    bytes = 3 * cellfun (@columns, channels) .^ 2 * (2 * 8 + 2 * 8 + mu * 8);
    first = 1;
    while (first <= M)
      last = first - 1 + max (1, sum (cumsum (bytes(first:M)) <= 2^28));
      part = first:last;
      [minus, plus] = cellfun (@polar_combine, channels(part), "uniformoutput", false);
      ## Channel i's minus and plus are the bit channels 2 i - 1 and 2 i of the next level.
      next([2 * part - 1, 2 * part]) = degrade ([minus, plus], mu, design);
      first = last + 1;
    endwhile
    channels = next;
  endfor
  pe = cellfun (@(C) 0.5 * sum (min (C(1, :), C(2, :))), channels);
  mi = cellfun (@information, channels);
endfunction

## Each channel of Cs with more than mu outputs replaced by its best grouping into mu cells.
function Cs = degrade (Cs, mu, design)
  big = find (cellfun (@columns, Cs) > mu);
  if (isempty (big))
    return;
  endif
  Ps = cellfun (@orvane_sort, Cs(big), "uniformoutput", false);
  if (isempty (design))
    Qs = orvane_batch (Ps, mu);
  else
    Qs = cellfun (@(P) design (P, mu), Ps, "uniformoutput", false);
  endif
  for j = 1:numel (big)
    z = (1:mu) * Qs{j};
    Cs{big(j)} = [accumarray(z', Ps{j}(1, :)', [mu 1])'; accumarray(z', Ps{j}(2, :)', [mu 1])'];
  endfor
endfunction

function I = information (C)
  py = 0.5 * (C(1, :) + C(2, :));
  T = 0.5 * C .* log2 (C ./ py);
  T(C == 0) = 0;
  I = sum (T(:));
endfunction

%!function I = info_bits (C)
%!  py = 0.5 * (C(1, :) + C(2, :));
%!  T = 0.5 * C .* log2 (C ./ py);
%!  T(C == 0) = 0;
%!  I = sum (T(:));
%!endfunction

%!test
%! ## On a binary erasure channel every bit channel is one: minus takes the erasure probability z
%! ## to 2 z - z^2, plus to z^2, and mu = 3 cells already keep it whole (erasures, 0s and 1s).
%! ## The numbering: bit channel i is made by the bits of i - 1, the first level the most
%! ## significant, so for z = 1/2 and n = 3 channel 2 (minus, minus, plus) is worse than
%! ## channel 5 (plus, minus, minus).
%! z = 0.5;
%! for level = 1:3
%!   z = reshape ([2 * z - z .^ 2; z .^ 2], 1, []);
%! endfor
%! assert (z([2 5]), [0.87890625 0.68359375]);
%! for mu = [3 8]
%!   [pe, mi] = polar_bit_channels ([1-0.5 0.5 0; 0 0.5 1-0.5], 3, mu);
%!   assert (pe, z / 2, 1e-15);
%!   assert (mi, 1 - z, 1e-12);
%! endfor

%!test
%! ## With mu at least every combined channel's alphabet nothing is merged: the bit channels
%! ## pass exactly what 2^n uses of W pass. With a small mu every bit channel is degraded: its
%! ## information is no larger and its error probability no smaller than the lossless one's.
%! bsc = @(p) [1-p p; p 1-p];
%! for c = {{biawgn_channel(0.8, 4), 2, 2048, 8}, {bsc(0.11), 3, 2^15, 4}}
%!   [W, n, whole, mu] = c{1}{:};
%!   [pe, mi] = polar_bit_channels (W, n, whole);
%!   assert (numel (pe), 2^n);
%!   assert (sum (mi), 2^n * info_bits (W), 1e-9);
%!   [pe_mu, mi_mu] = polar_bit_channels (W, n, mu);
%!   assert (all (mi_mu <= mi + 1e-12));
%!   assert (sum (mi_mu) < sum (mi) - 1e-6);
%!   assert (all (pe_mu >= pe - 1e-13));   # the sums of a cell, in another order
%!   ## The polarization is there: the last bit channel (all plus) is the best, the first the worst.
%!   assert (pe(end), min (pe));
%!   assert (pe(1), max (pe));
%! endfor

%!function Q = uniform_cells (P, K)
%!  ## K cells of about equal numbers of consecutive outputs.
%!  Q = zeros (K, columns (P));
%!  Q(sub2ind (size (Q), ceil ((1:columns (P)) * K / columns (P)), 1:columns (P))) = 1;
%!endfunction

%!test
%! ## Another quantizer can take orvane's place; orvane's bit channels pass more. Designed one
%! ## call at a time, orvane's are the batch's, bit for bit.
%! W = biawgn_channel (0.8, 8);
%! [~, mi_u] = polar_bit_channels (W, 2, 8, @uniform_cells);
%! [~, mi] = polar_bit_channels (W, 2, 8);
%! assert (sum (mi_u) < sum (mi) - 1e-3);
%! [pe, mi] = polar_bit_channels (W, 4, 8);
%! [pe_one, mi_one] = polar_bit_channels (W, 4, 8, @orvane);
%! assert ([pe_one mi_one], [pe mi]);

## The information set of the example's setting does not move when mu goes from 64 to 128.
## About three minutes (most of it combining and sorting 32768 outputs in Octave), longer than
## the whole suite, so it runs only with ORVANE_LONG_TESTS set:
## ORVANE_LONG_TESTS=1 ctest --test-dir build -R example.polar_bit_channels
%!testif ; ! isempty (getenv ("ORVANE_LONG_TESTS"))
%! P = biawgn_channel (0.8, 1024);
%! sets = {};
%! for mu = [64 128]
%!   z = (1:mu) * orvane (P, mu);
%!   W = [accumarray(z', P(1, :)')'; accumarray(z', P(2, :)')'];
%!   pe = polar_bit_channels (W, 8, mu);
%!   [~, best] = sort (pe);
%!   sets{end + 1} = sort (best(1:128));
%! endfor
%! assert (sets{1}, sets{2});

%!error <n must be a nonnegative integer> polar_bit_channels ([0.9 0.1; 0.1 0.9], 1.5, 4)
%!error <mu must be an integer of at least 2> polar_bit_channels ([0.9 0.1; 0.1 0.9], 2, 1)
