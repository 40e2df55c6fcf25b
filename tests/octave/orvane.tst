## Tests of orvane in a real Octave process: the worked examples, and the host after errors.

%!shared P, L
%! P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
%! L = 1 / log (2);

%!function c = cost (s0, s1, L)
%!  ## The cost of one cell as orvane computes it, with its own logarithm (not Octave's, which
%!  ## may differ in the last bit): the information of a channel with a single output.
%!  [~, c] = orvane ([s0; s1], 1);
%!endfunction

%!test
%! [Q, mi] = orvane (P, 2);
%! assert (Q, [1 1 0 0; 0 0 1 1]);
%! assert (mi, 2 * cost (0.4 + 0.3, 0.1 + 0.2, L));
%! assert (class (mi), "double");

%!test
%! [Q, mi] = orvane (P, 3);
%! assert (Q, [1 0 0 0; 0 1 1 0; 0 0 0 1]);
%! assert (mi, (cost (0.4, 0.1, L) + 1e-15) + cost (0.1, 0.4, L));

%!test
%! assert (orvane (P, 1), ones (1, 4));
%! assert (orvane (P, 2.9), orvane (P, 2));
%! assert (orvane ([P; 9 9 9 9], 2), orvane (P, 2));
%! assert (orvane (P, [2 3 4]), orvane (P, 2));

%!test
%! ## Equal rows: every cell costs 1e-15 and every tie goes to the earliest split.
%! E = 0.2 * ones (2, 5);
%! [Q, mi] = orvane (E, 3);
%! assert (Q, [1 0 0 0 0; 0 1 0 0 0; 0 0 1 1 1]);
%! assert (mi, (1e-15 + 1e-15) + 1e-15);

%!test
%! ## K >= N: the identity, with the information of single-output cells.
%! [Q, mi] = orvane (P, 4);
%! assert (Q, eye (4));
%! assert (mi, ((cost (.4, .1, L) + cost (.3, .2, L)) + cost (.2, .3, L)) + cost (.1, .4, L));
%! assert (orvane (P, 1e20), eye (4));
%! assert (orvane (P, Inf), eye (4));
%! assert (orvane ([1 2 3], 5), eye (3));
%! assert (orvane (zeros (2, 0), 0), zeros (0, 0));
%! assert (orvane (0.5, 1), 1);

%!test
%! ## Zero entries cost their limit value, not NaN.
%! [Q, mi] = orvane ([0.5 0.5 0 0; 0 0 0.5 0.5], 2);
%! assert (Q, [1 1 0 0; 0 0 1 1]);
%! assert (mi, 1, 1e-12);

%!test
%! ## A single requested result, and none.
%! Q = orvane (P, 2);
%! assert (Q, [1 1 0 0; 0 0 1 1]);
%! orvane (P, 2);
%! assert (ans, Q);

%!test
%! ## The host is still answering after fifty errors in a row (bad_input.tst holds the error table).
%! for i = 1:50
%!   try
%!     orvane (P);
%!   catch err
%!     assert (err.message, "orvane: Incorrect number of input args.");
%!   end_try_catch
%! endfor
%! assert (orvane (P, 2), [1 1 0 0; 0 0 1 1]);
