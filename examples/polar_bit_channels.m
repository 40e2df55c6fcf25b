## [pe, mi] = polar_bit_channels (W, n, mu, design): the bit channels of a polar code of length
## 2^n on W, each degraded to at most mu outputs; the construction loop of polar_construction.
##
## W is the channel (2 x N, as orvane takes it). Level by level, every channel is combined with
## itself (polar_combine) into its minus and plus channels; a combined channel with more than mu
## outputs is put in likelihood-ratio order (orvane_sort) and quantized to mu cells, each cell
## the sum of its outputs. The quantized channel is degraded with respect to the true one, so
## its error probability is an upper bound and its information a lower bound. Bit channel i
## (1-based) is reached by the minus/plus choices of the bits of i - 1, the first level the most
## significant bit, 0 minus and 1 plus: Arikan's numbering, without bit reversal.
##
## design (optional, default @orvane) is called as Qs = design (Ps, mu) on the sorted channel
## Ps and must return the K x N grouping as orvane does; a benchmark passes a timed wrapper.
##
## pe(i) is the MAP error probability of bit channel i, 1/2 sum over y of min(W(1, y), W(2, y))
## for its equally likely input; mi(i) its mutual information in bits (0 log 0 = 0).
function [pe, mi] = polar_bit_channels (W, n, mu, design)
  if (nargin < 4)
    design = @orvane;
  endif
  if (! (isscalar (n) && n >= 0 && n == fix (n)))
    error ("polar_bit_channels: n must be a nonnegative integer");
  endif
  if (! (isscalar (mu) && mu >= 2 && mu == fix (mu)))
    error ("polar_bit_channels: mu must be an integer of at least 2");
  endif
  channels = {W};
  for level = 1:n
    next = cell (1, 2 * numel (channels));
    for i = 1:numel (channels)
      [minus, plus] = polar_combine (channels{i});
      next{2 * i - 1} = degrade (minus, mu, design);
      next{2 * i} = degrade (plus, mu, design);
    endfor
    channels = next;
  endfor
  pe = cellfun (@(C) 0.5 * sum (min (C(1, :), C(2, :))), channels);
  mi = cellfun (@information, channels);
endfunction

## C at most mu outputs: unchanged when it has no more, else its best grouping into mu cells.
function C = degrade (C, mu, design)
  if (columns (C) <= mu)
    return;
  endif
  [Ps, ~] = orvane_sort (C);
  z = (1:mu) * design (Ps, mu);
  C = [accumarray(z', Ps(1, :)', [mu 1])'; accumarray(z', Ps(2, :)', [mu 1])'];
endfunction

function I = information (C)
  py = 0.5 * (C(1, :) + C(2, :));
  T = 0.5 * C .* log2 (C ./ py);
  T(C == 0) = 0;
  I = sum (T(:));
endfunction
