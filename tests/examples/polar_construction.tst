## The polar-code construction by degrading: the combining, the bit channels, the example's run.

%!function I = info_bits (C)
%!  py = 0.5 * (C(1, :) + C(2, :));
%!  T = 0.5 * C .* log2 (C ./ py);
%!  T(C == 0) = 0;
%!  I = sum (T(:));
%!endfunction

%!function Pe = map_error (C)
%!  Pe = 0.5 * sum (min (C(1, :), C(2, :)));
%!endfunction

%!function W = bsc (p)
%!  W = [1-p p; p 1-p];
%!endfunction

%!test
%! ## On a binary symmetric channel with crossover p, minus is a binary symmetric channel with
%! ## crossover 2p(1-p) and plus errs with probability p (a tie when y1 and y2 disagree). On any
%! ## channel the two keep what two uses pass, and each row is a distribution again.
%! for p = [0.01 0.11 0.3]
%!   [minus, plus] = polar_combine (bsc (p));
%!   assert (size (minus), [2 4]);
%!   assert (size (plus), [2 8]);
%!   assert (map_error (minus), 2 * p * (1 - p), 1e-15);
%!   assert (map_error (plus), p, 1e-15);
%! endfor
%! rand ("seed", 3);
%! for W = {biawgn_channel(0.8, 16), bsc(0.2), rand(2, 9), [0.5 0.5 0; 0 0.5 0.5]}
%!   W = W{1};
%!   W = W ./ sum (W, 2);
%!   [minus, plus] = polar_combine (W);
%!   assert (sum (minus, 2), [1; 1], 1e-14);
%!   assert (sum (plus, 2), [1; 1], 1e-14);
%!   assert (info_bits (minus) + info_bits (plus), 2 * info_bits (W), 1e-12);
%!   assert (info_bits (minus) <= info_bits (W) + 1e-14);
%! endfor

%!test
%! ## With mu at least every combined channel's alphabet nothing is merged: the bit channels
%! ## pass exactly what 2^n uses of W pass. With a small mu every bit channel is degraded: its
%! ## information is no larger and its error probability no smaller than the lossless one's.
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
%! ## Another quantizer can take orvane's place; orvane's bit channels pass more.
%! W = biawgn_channel (0.8, 8);
%! [~, mi_u] = polar_bit_channels (W, 2, 8, @uniform_cells);
%! [~, mi] = polar_bit_channels (W, 2, 8);
%! assert (sum (mi_u) < sum (mi) - 1e-3);

## The information set of the example's setting does not move when mu goes from 64 to 128.
## About three minutes (most of it combining and sorting 32768 outputs in Octave), longer than
## the whole suite, so it runs only with ORVANE_LONG_TESTS set:
## ORVANE_LONG_TESTS=1 ctest --test-dir build -R example.polar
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

%!test
%! ## The example's run at a small size: what it returns, what it prints, the PNG it writes.
%! picture = [tempname() ".png"];
%! unwind_protect
%!   out = evalc ("R = polar_construction (picture, 5, 8);");
%!   assert ([R.n R.mu R.sigma R.rate], [5 8 0.8 0.5]);
%!   assert (size (R.pe), [1 32]);
%!   assert (numel (R.info), 16);
%!   assert (issorted (R.info));
%!   frozen = setdiff (1:32, R.info);
%!   assert (max (R.pe(R.info)) <= min (R.pe(frozen)));
%!   assert (R.bound, sum (R.pe(R.info)));
%!   assert (sum (R.mi) <= 32 * R.IW + 1e-12);
%!   assert (! isempty (strfind (out, "Polar code of length 2^5 = 32, rate 0.5")));
%!   bound = sprintf ("the block error of successive cancellation decoding: %.3g.", R.bound);
%!   assert (! isempty (strfind (out, bound)));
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

%!error <W must be a real 2 x N matrix> polar_combine (ones (3, 2))
%!error <n must be a nonnegative integer> polar_bit_channels ([0.9 0.1; 0.1 0.9], 1.5, 4)
%!error <mu must be an integer of at least 2> polar_bit_channels ([0.9 0.1; 0.1 0.9], 2, 1)
