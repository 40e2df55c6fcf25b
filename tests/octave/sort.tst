## The compiled orvane_sort against the interpreted rule it replaced, kept here as its oracle
## (the orvane_sort.m of before, verbatim but for its name and its checks): random channels and
## adversarial ones, whose rounded quotients tie where the ratios differ, with subnormal and huge
## entries, zeros, outputs that never occur, and the exact ties of a polar-combined channel.

%!function order = old_order (P)
%!  a = double (full (P(1, :)));
%!  b = double (full (P(2, :)));
%!  live = find(a ~= 0 | b ~= 0);
%!  never = find(a == 0 & b == 0);
%!  % The rounded quotient never orders two outputs against their exact ratios (rounding is
%!  % monotone); it only ties some that differ. Octave's sort is stable, so what remains is to
%!  % settle those ties exactly. A zero P(2,y) gives Inf here, exactly where infinities belong.
%!  q = a(live) ./ b(live);
%!  [q, o] = sort(q);
%!  idx = live(o);
%!
%!  % Adjacent outputs whose quotients tie: where their exact ratios differ, sort their run again
%!  % by exact comparisons. Exact ties (the common case) are already in P's order.
%!  tie = find(q(1:end-1) == q(2:end));
%!  if (~isempty(tie))
%!    differ = cross_sign(a(idx(tie)), b(idx(tie)), a(idx(tie + 1)), b(idx(tie + 1))) ~= 0;
%!    runstart = [true, q(2:end) ~= q(1:end-1)];
%!    run = cumsum(runstart);
%!    for r = unique(run(tie(differ)))
%!      members = find(run == r);
%!      idx(members) = exact_insertion_sort(idx(members), a, b);
%!    end
%!  end
%!  order = [idx, never];
%!endfunction

%!function idx = exact_insertion_sort(idx, a, b)
%!  ## The run idx (in P's order) sorted stably by exact ratio a/b; only runs of tied quotients
%!  ## come here, and they are short.
%!  for i = 2:numel(idx)
%!    cur = idx(i);
%!    j = i - 1;
%!    while (j >= 1 && cross_sign(a(idx(j)), b(idx(j)), a(cur), b(cur)) > 0)
%!      idx(j + 1) = idx(j);
%!      j = j - 1;
%!    end
%!    idx(j + 1) = cur;
%!  end
%!endfunction

%!function s = cross_sign(a1, b1, a2, b2)
%!  ## sign(a1.*b2 - a2.*b1) in exact arithmetic, element by element, for finite nonnegative
%!  ## doubles: a2/b2 below a1/b1 gives 1. Each product is formed exactly from the factors'
%!  ## mantissas and exponents, so no product overflows or underflows.
%!  [e1, h1, l1] = exact_product(a1, b2);
%!  [e2, h2, l2] = exact_product(a2, b1);
%!  s = sign(e1 - e2);
%!  s(e1 == e2) = 0;                      % both products zero: -Inf - -Inf
%!  same = s == 0 & e1 > -Inf;
%!  s(same) = sign(h1(same) - h2(same));
%!  same = same & h1 == h2;
%!  s(same) = sign(l1(same) - l2(same));
%!endfunction

%!function [e, h, l] = exact_product(x, y)
%!  ## x.*y = (h + l) * 2^e exactly, h + l in [1/2, 1) and h = round(h + l); e = -Inf for a zero
%!  ## product (h = l = 0). The mantissas lie in [1/2, 1), so Dekker's splitting and product are
%!  ## exact there (each operation rounded on its own, as Octave evaluates them).
%!  [fx, ex] = log2(x);
%!  [fy, ey] = log2(y);
%!  h = fx .* fy;
%!  [xh, xl] = split(fx);
%!  [yh, yl] = split(fy);
%!  l = ((xh .* yh - h) + xh .* yl + xl .* yh) + xl .* yl;
%!  e = ex + ey;
%!  low = h < 0.5 | (h == 0.5 & l < 0);
%!  h(low) = 2 * h(low);
%!  l(low) = 2 * l(low);
%!  e(low) = e(low) - 1;
%!  e(h == 0) = -Inf;
%!endfunction

%!function [hi, lo] = split(f)
%!  c = 134217729 * f;                    % 2^27 + 1
%!  hi = c - (c - f);
%!  lo = f - hi;
%!endfunction
%!function P = tied (n)
%!  ## Ratios 1 / (3 + k ulp): each differs from the next, but their rounded quotients tie in
%!  ## runs; in a random order.
%!  b = 3 + randi ([0 40], 1, n) * eps (3);
%!  P = [ones(1, n); b];
%!endfunction

%!function P = scaled (P)
%!  ## Each output scaled by its own power of two, from subnormal to huge: its ratio is kept
%!  ## where the scaled entries stay normal. A fifth of them have each row scaled on its own:
%!  ## ratios from 2^-2000 to 2^2000.
%!  e = repmat (randi ([-1070 1000], 1, columns (P)), 2, 1);
%!  some = rand (1, columns (P)) < 0.2;
%!  e(:, some) = randi ([-1070 1000], 2, nnz (some));
%!  P = P .* (2 .^ e);
%!endfunction

%!function [minus, plus] = combine (W)
%!  ## A channel combined with itself both ways, as examples/polar_combine.m does.
%!  W0 = W(1, :);
%!  W1 = W(2, :);
%!  minus = 0.5 * [reshape(W0' * W0 + W1' * W1, 1, []); reshape(W1' * W0 + W0' * W1, 1, [])];
%!  plus = 0.5 * [reshape(W0' * W0, 1, []), reshape(W1' * W0, 1, []);
%!                reshape(W1' * W1, 1, []), reshape(W0' * W1, 1, [])];
%!endfunction

%!test
%! ## Random channels of every size up to a few thousand outputs, with zeros, outputs that
%! ## never occur and a third row carried along.
%! rand ("seed", 11);
%! randn ("seed", 11);
%! for trial = 1:120
%!   N = randi ([0 (10 + 40 * mod (trial, 7))]);
%!   if (trial > 110)
%!     N = 3000;
%!   endif
%!   P = rand (2, N);
%!   P(rand (2, N) < 0.1 * mod (trial, 4)) = 0;
%!   P = [P; randn(1, N)];
%!   [Ps, order] = orvane_sort (P);
%!   assert (isequal (order, old_order (P)), sprintf ("trial %d", trial));
%!   assert (Ps, P(:, order));
%! endfor

%!test
%! ## Adversarial channels: quotients that round alike where the ratios differ, every output
%! ## scaled into the subnormal or the huge, zeros in either row, all mixed.
%! rand ("seed", 12);
%! for trial = 1:60
%!   N = randi ([1 300]);
%!   P = tied (N);
%!   switch (mod (trial, 4))
%!     case 1
%!       P = scaled (P);
%!     case 2
%!       P = [P, rand(2, N), zeros(2, 3)](:, randperm (2 * N + 3));
%!       P(rand (2, columns (P)) < 0.1) = 0;
%!     case 3
%!       P = scaled ([P, flipud(P), rand(2, N)]);
%!   endswitch
%!   order = old_order (P);
%!   [Ps, got] = orvane_sort (P);
%!   assert (isequal (got, order), sprintf ("trial %d", trial));
%!   if (all (isfinite (single (P(:)))))
%!     [~, got] = orvane_sort (single (P));
%!     assert (isequal (got, old_order (double (single (P)))));
%!   endif
%! endfor

%!test
%! ## The exact ties of polar-combined channels (the products of equal entries are equal).
%! rand ("seed", 13);
%! for mu = [4 16 64]
%!   W = rand (2, mu);
%!   W = W ./ sum (W, 2);
%!   [minus, plus] = combine (W);
%!   for C = {minus, plus, combine([W(1, :); fliplr(W(1, :))])}
%!     assert (orvane_sort (C{1})(1:2, :), C{1}(1:2, old_order (C{1})));
%!   endfor
%! endfor
