## -*- texinfo -*-
## @deftypefn {} {[@var{Qstar}, @var{mi}] =} orvane_dp (@var{P}, @var{K})
## The design orvane makes, written as an Octave or MATLAB user would: the whole cost table from
## cumulative sums, then each column of the dynamic program as one maximum over an N x N matrix
## of candidates.  The benchmark's comparison for orvane (it needs 1 <= K < N).
## @end deftypefn
function [Qstar, mi] = orvane_dp (P, K)
  N = columns (P);
  L = 1 / log (2);
  c0 = cumsum ([0, P(1,:)]);
  c1 = cumsum ([0, P(2,:)]);
  s0 = c0(2:end) - c0(1:end-1).';        # s0(i, j): P(1, i) + ... + P(1, j), for i <= j
  s1 = c1(2:end) - c1(1:end-1).';
  t = s0 + s1;
  a0 = (s0 * L) .* log ((2 * s0) ./ t);
  a0(! isfinite (a0)) = 0;               # 0 ln 0 counts as its limit 0
  a1 = (s1 * L) .* log ((2 * s1) ./ t);
  a1(! isfinite (a1)) = 0;
  g = (a0 + a1) * 0.5 + 1e-15;
  clear s0 s1 t a0 a1
  g(tril (true (N), -1)) = -Inf;         # no cell ends before it starts

  S = zeros (N, K);
  h = zeros (N, K);
  S(1:N-K+1, 1) = g(1, 1:N-K+1).';
  for z = 2:K
    C = [-Inf; S(1:N-1, z-1)] + g;       # C(l, t) = S(l-1, z-1) + g(l, t)
    C(1:z-1, :) = -Inf;                  # cell z starts at output z or later
    [best, first] = max (C, [], 1);      # ties go to the first, the earliest start
    band = z:N-K+z;
    S(band, z) = best(band).';
    h(band, z) = first(band).';
  endfor

  b = [1, zeros(1, K - 1), N + 1];       # first output of each cell, and N + 1
  for z = K:-1:2
    b(z) = h(b(z + 1) - 1, z);
  endfor
  Qstar = zeros (K, N);
  for z = 1:K
    Qstar(z, b(z):b(z + 1) - 1) = 1;
  endfor
  mi = S(N, K);
endfunction
