## The worked example on the binary-input AWGN channel: its channel, its numbers, its picture.

%!function h = h2 (p)
%!  h = -p * log2 (p) - (1 - p) * log2 (1 - p);
%!endfunction

%!test
%! ## On a symmetric channel the best two cells split the outputs at y = 0 and pass 1 - h2(p),
%! ## p the probability of landing on the wrong side of 0; mi carries 1e-15 for each cell.
%! for sigma = [0.3 0.8 1.5]
%!   for N = [64 1024]
%!     P = biawgn_channel (sigma, N);
%!     assert (sum (P, 2), [1; 1], 1e-14);
%!     assert (P(2, :), fliplr (P(1, :)));
%!     p = sum (P(1, 1:N/2));
%!     assert (p, 0.5 * erfc (1 / (sigma * sqrt (2))), 1e-14);
%!     [Q, mi] = orvane (P, 2);
%!     assert (Q, kron (eye (2), ones (1, N / 2)));
%!     assert (mi - 2e-15, 1 - h2 (p), 1e-9);
%!   endfor
%! endfor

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

%!error <sigma must be a positive number> biawgn_channel (0, 8)
%!error <N must be an even number> biawgn_channel (1, 7)
