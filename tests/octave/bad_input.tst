## The bad-input table in a real Octave process: every kind of argument a user can pass, each row
## saying what must happen (the answer, or the error and its identifier); then Octave still answers.

%!function out = call (nout, args)
%!  ## orvane with nout requested results; with none it is a statement whose answer lands in ans.
%!  out = cell (1, max (nout, 1));
%!  if (nout == 0)
%!    orvane (args{:});
%!    out{1} = ans;
%!  else
%!    [out{1:nout}] = orvane (args{:});
%!  endif
%!endfunction

%!function ok = quantizer (Q, N)
%!  ## A real double matrix of 0s and 1s, each column holding one 1, each row a nonempty run, in order.
%!  ok = isa (Q, "double") && isreal (Q) && columns (Q) == N && all (Q(:) == 0 | Q(:) == 1);
%!  if (ok && N > 0)
%!    [z, y] = find (Q);
%!    z = z(:);
%!    ok = numel (z) == N && isequal (y(:)', 1:N) && all (diff (z) == 0 | diff (z) == 1) ...
%!         && z(1) == 1 && z(end) == rows (Q);
%!  endif
%!endfunction

%!function why = check (row)
%!  ## "" when the row's call does what the row says, else what went wrong.
%!  [what, nout, args, want] = row{:};
%!  err = [];
%!  try
%!    out = call (nout, args);
%!  catch err
%!  end_try_catch
%!  why = "";
%!  switch (want{1})
%!    case "id"         # an error with this identifier (and, if given, a message matching this)
%!      if (isempty (err) || ! strcmp (err.identifier, want{2}))
%!        why = "not the error wanted";
%!      elseif (numel (want) > 2 && isempty (regexp (err.message, want{3}, "once")))
%!        why = "not the message wanted";
%!      endif
%!    case "answer"     # this Qstar (and this mi)
%!      if (! isempty (err) || ! isequal (out{1}, want{2})
%!          || (numel (want) > 2 && ! isequal (out{2}, want{3})))
%!        why = "not the answer wanted";
%!      endif
%!    case "same"       # the answer to these other arguments
%!      if (! isempty (err) || ! isequal (out, call (nout, want{2})))
%!        why = "not the same answer";
%!      endif
%!    case "valid"      # some quantizer of this many cells
%!      if (! isempty (err) || rows (out{1}) != want{2})
%!        why = "not a quantizer of that many cells";
%!      endif
%!  endswitch
%!  if (isempty (why) && isempty (err))
%!    if (! quantizer (out{1}, columns (out{1})))
%!      why = "Qstar is no quantizer";
%!    elseif (nout == 2 && ! (isa (out{2}, "double") && isreal (out{2}) && isscalar (out{2})
%!                            && isfinite (out{2})))
%!      why = "mi is not a finite real double";
%!    endif
%!  endif
%!  if (! isempty (why))
%!    got = "an answer";
%!    if (! isempty (err))
%!      got = sprintf ("error [%s] %s", err.identifier, err.message);
%!    endif
%!    why = sprintf ("%s: %s (got %s)", what, why, got);
%!  endif
%!endfunction

%!test
%! P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
%! Q2 = [1 1 0 0; 0 0 1 1];
%! E2 = [1 0 0 0; 0 1 1 1];             # two cells when every cell costs the same
%! count = {"id", "orvane:nargin", "^orvane: Incorrect number of input args\\.$"};
%! badP = {"id", "orvane:badP"};
%! badK = {"id", "orvane:badK"};
%! big = ones (2, 2e6) / 4e6;           # 32 MB, whose quantizers take terabytes
%! table = {
%!   ## what                             results  arguments          what must happen
%!   "no argument",                      1, {},                      count
%!   "one argument",                     1, {P},                     count
%!   "three arguments",                  1, {P, 2, 3},               count
%!   "three arguments, three results",   3, {P, 2, 3},               count
%!   "no result requested",              0, {P, 2},                  {"answer", Q2}
%!   "one result",                       1, {P, 2},                  {"answer", Q2}
%!   "two results",                      2, {P, 2},                  {"answer", Q2}
%!   "three results",                    3, {P, 2},                  {"id", "orvane:tooManyOutputs"}
%!   ## P of every class but real, full double
%!   "int8 P",                           1, {int8(10 * P), 2},       badP
%!   "uint8 P",                          1, {uint8(10 * P), 2},      badP
%!   "int16 P",                          1, {int16(10 * P), 2},      badP
%!   "uint16 P",                         1, {uint16(10 * P), 2},     badP
%!   "int32 P",                          1, {int32(10 * P), 2},      badP
%!   "uint32 P",                         1, {uint32(10 * P), 2},     badP
%!   "int64 P",                          1, {int64(10 * P), 2},      badP
%!   "uint64 P",                         1, {uint64(10 * P), 2},     badP
%!   "single P",                         2, {single(P), 2},          badP
%!   "single P, Qstar only",             1, {single(P), 2},          badP
%!   "logical P",                        1, {P > 0.2, 2},            badP
%!   "char P",                           1, {["ab"; "cd"], 1},       badP
%!   "complex P",                        1, {P + 1i, 2},             badP
%!   "complex P, zero imaginary part",   1, {complex(P, 0), 2},      badP
%!   "sparse P",                         1, {sparse(P), 2},          badP
%!   "cell P",                           1, {{P}, 2},                badP
%!   "struct P",                         1, {struct("p", P), 2},     badP
%!   "function handle P",                1, {@sin, 2},               badP
%!   ## K of every class but real, full double
%!   "int8 K",                           1, {P, int8(2)},            badK
%!   "uint8 K",                          1, {P, uint8(2)},           badK
%!   "int16 K",                          1, {P, int16(2)},           badK
%!   "uint16 K",                         1, {P, uint16(2)},          badK
%!   "int32 K",                          1, {P, int32(2)},           badK
%!   "uint32 K",                         1, {P, uint32(2)},          badK
%!   "int64 K",                          1, {P, int64(2)},           badK
%!   "uint64 K",                         1, {P, uint64(2)},          badK
%!   "single K",                         1, {P, single(2)},          badK
%!   "logical K",                        1, {P, true},               badK
%!   "char K",                           1, {P, "2"},                badK
%!   "complex K",                        1, {P, 2 + 1i},             badK
%!   "complex K, zero imaginary part",   1, {P, complex(2, 0)},      badK
%!   "sparse K",                         1, {P, sparse(2)},          badK
%!   "cell K",                           1, {P, {2}},                badK
%!   "struct K",                         1, {P, struct("k", 2)},     badK
%!   "function handle K",                1, {P, @() 2},              badK
%!   ## empties of each shape
%!   "P 0x0",                            1, {[], 1},                 {"answer", zeros(0, 0)}
%!   "P 0x0, with mi",                   2, {[], 1},                 badP
%!   "P 2x0, K = 0, with mi",            2, {zeros(2, 0), 0},        {"answer", zeros(0, 0), 0}
%!   "P 2x0, K = -1",                    1, {zeros(2, 0), -1},       badK
%!   "P 0x3, K = 5",                     1, {zeros(0, 3), 5},        {"answer", eye(3)}
%!   "P 0x3, K = 2",                     1, {zeros(0, 3), 2},        badP
%!   "P 3x0",                            1, {zeros(3, 0), 1},        {"answer", zeros(0, 0)}
%!   "P 1x0",                            1, {zeros(1, 0), 1},        {"answer", zeros(0, 0)}
%!   "int8 P 0x0",                       1, {int8([]), 1},           badP
%!   "single P 0x0",                     1, {single([]), 1},         badP
%!   "cell P 0x0",                       1, {{}, 1},                 badP
%!   "K 0x0",                            1, {P, []},                 badK
%!   "K 1x0",                            1, {P, zeros(1, 0)},        badK
%!   "K 0x1",                            1, {P, zeros(0, 1)},        badK
%!   "K 0x3",                            1, {P, zeros(0, 3)},        badK
%!   "int8 K 0x0",                       1, {P, int8([])},           badK
%!   "cell K 0x0",                       1, {P, {}},                 badK
%!   "P 0 x 3e9",                        1, {zeros(0, 3e9), 1},      {"id", "orvane:badP", "more than 2147483647 columns"}
%!   "P 3e9 x 0",                        1, {zeros(3e9, 0), 1},      {"answer", zeros(0, 0)}
%!   ## rows of P
%!   "P 1 row, design",                  1, {[0.5 0.5], 1},          badP
%!   "P 1 row, identity, Qstar only",    1, {[0.5 0.5], 2},          {"answer", eye(2)}
%!   "P 1 row, identity, with mi",       2, {[0.5 0.5], 2},          badP
%!   "P 3 rows",                         2, {[P; 9 9 9 9], 2},       {"same", {P, 2}}
%!   "P 2x2x2",                          2, {ones(2, 2, 2) / 8, 2},  {"id", "orvane:badP", "P must be a 2-D matrix"}
%!   ## entries of P
%!   "NaN in P",                         1, {[P(:, 1:3) [NaN; 0.1]], 2},  badP
%!   "NaN in an ignored row",            2, {[P; NaN 0 0 0], 2},     {"same", {P, 2}}
%!   "NaN in P, identity",               1, {[NaN 1; 1 1], 5},       badP
%!   "NaN in P, K = 1",                  1, {[NaN 1; 1 1], 1},       badP
%!   "Inf in P",                         1, {[P(:, 1:3) [Inf; 0.1]], 2},  badP
%!   "-Inf in P",                        1, {[P(:, 1:3) [0.1; -Inf]], 2}, badP
%!   "negative entry",                   1, {[P(:, 1:3) [-0.1; 0.1]], 2}, badP
%!   "negative entry, K = 1",            1, {[-1 1; 1 1], 1},        badP
%!   "negative zeros",                   2, {[-0 0.3 0.2 0.5; 0.5 0.2 0.3 -0], 2}, {"valid", 2}
%!   "1e308 entries: sums overflow",     1, {1e308 * ones(2, 2), 1}, {"id", "orvane:badP", "overflow"}
%!   "1e300-scaled P",                   2, {1e300 * P, 2},          {"answer", Q2}
%!   "subnormal P",                      2, {5e-324 * [4 3 2 1; 1 2 3 4], 2}, {"answer", Q2, 2e-15}
%!   "one subnormal output",             2, {[P [5e-324; 0]], 2},    {"valid", 2}
%!   "all-zero P",                       2, {zeros(2, 4), 2},        {"answer", E2, 2e-15}
%!   "one all-zero row",                 2, {[0 0 0 0; P(2, :)], 2}, {"valid", 2}
%!   ## K
%!   "K = 0",                            1, {P, 0},                  badK
%!   "K = -1",                           1, {P, -1},                 badK
%!   "K = 0.5",                          1, {P, 0.5},                badK
%!   "K = -0.5",                         1, {P, -0.5},               badK
%!   "K = 1 - eps",                      1, {P, 1 - eps},            badK
%!   "K subnormal",                      1, {P, 5e-324},             badK
%!   "K = 1",                            2, {P, 1},                  {"answer", ones(1, 4)}
%!   "K = 2.9",                          2, {P, 2.9},                {"same", {P, 2}}
%!   "K = 3",                            2, {P, 3},                  {"valid", 3}
%!   "K = N",                            2, {P, 4},                  {"answer", eye(4)}
%!   "K = NaN",                          1, {P, NaN},                badK
%!   "K = Inf",                          2, {P, Inf},                {"same", {P, 4}}
%!   "K = -Inf",                         1, {P, -Inf},               badK
%!   "K = 1e20",                         2, {P, 1e20},               {"same", {P, 4}}
%!   "K = -1e20",                        1, {P, -1e20},              badK
%!   "K = 2^31",                         2, {P, 2^31},               {"same", {P, 4}}
%!   "K = realmax",                      1, {P, realmax},            {"answer", eye(4)}
%!   "K = -realmax",                     1, {P, -realmax},           badK
%!   "K array",                          2, {P, [2 3]},              {"same", {P, 2}}
%!   "K array, NaN after the first",     2, {P, [2 NaN]},            {"same", {P, 2}}
%!   "K array, NaN first",               1, {P, [NaN 2]},            badK
%!   "K matrix",                         1, {P, [2 9; 9 9]},         {"answer", Q2}
%!   ## a channel too large for the machine
%!   "too large to design",              1, {big, 1e6},              {"id", "orvane:tooLarge", "needs [0-9]+ bytes for N = 2000000 and K = 1000000"}
%!   "too large an identity",            2, {big, 3e6},              {"id", "orvane:tooLarge", "needs [0-9]+ bytes for N = 2000000 and K = 3000000"}
%! };
%! why = cellfun (@(r) check (r), num2cell (table, 2), "UniformOutput", false);
%! why = why(! cellfun (@isempty, why));
%! if (! isempty (why))
%!   error ("%d of %d rows fail:\n%s", numel (why), rows (table), strjoin (why', "\n"));
%! endif
%! printf ("%d rows\n", rows (table));

%!test
%! ## Octave is alive and answering after the whole table.
%! P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
%! [Q, mi] = orvane (P, 2);
%! assert (Q, [1 1 0 0; 0 0 1 1]);
%! assert (isfinite (mi) && mi > 0);
%! assert (orvane (P, 9), eye (4));
