## The host's memory across calls: 10,000 calls, valid and rejected, leave its resident memory
## where it was; a channel too large for the machine is refused without taking memory.

%!function kb = status (field)
%!  ## A figure of this process in kB from the kernel's status file (VmRSS resident, VmHWM peak).
%!  t = fileread ("/proc/self/status");
%!  kb = str2double (regexp (t, [field ":\\s*([0-9]+) kB"], "tokens", "once"){1});
%!endfunction

%!function [Q, mi] = two (P, K)
%!  [Q, mi] = orvane (P, K);
%!endfunction

%!function three (P, K)
%!  [a, b, c] = orvane (P, K);
%!endfunction

%!test
%! if (! exist ("/proc/self/status", "file"))
%!   return;
%! endif
%! P = [0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4];
%! y = linspace (-3, 3, 64);
%! W = [exp(-(y - 1) .^ 2); exp(-(y + 1) .^ 2)];
%! W = W ./ sum (W, 2);
%! big = ones (2, 2e6) / 4e6;
%! ## Each call and whether it answers; every kind of rejected input is here.
%! calls = {
%!   @() two (P, 2),                    true
%!   @() two (W, 8),                    true
%!   @() orvane (W, 1),                 true
%!   @() two (P, 9),                    true
%!   @() orvane (zeros (2, 0), 0),      true
%!   @() orvane (P),                    false
%!   @() orvane (P, 2, 3),              false
%!   @() three (P, 2),                  false
%!   @() orvane (int8 (P), 2),          false
%!   @() orvane (single (P), 2),        false
%!   @() orvane (P + 1i, 2),            false
%!   @() orvane (sparse (P), 2),        false
%!   @() orvane ({P}, 2),               false
%!   @() orvane (P, struct ("k", 2)),   false
%!   @() orvane (P, @() 2),             false
%!   @() orvane (P, []),                false
%!   @() orvane (P, NaN),               false
%!   @() orvane (P, 0),                 false
%!   @() orvane (P, -Inf),              false
%!   @() orvane ([0.5 0.5], 1),         false
%!   @() orvane ([NaN 1; 1 1], 1),      false
%!   @() orvane ([-1 1; 1 1], 1),       false
%!   @() orvane (1e308 * ones (2), 1),  false
%!   @() orvane (big, 1e6),             false
%!   @() orvane (zeros (3e9, 0), 1),    true
%! };
%! n = 10000;
%! wrong = 0;
%! for i = 1:n
%!   c = mod (i - 1, rows (calls)) + 1;
%!   try
%!     calls{c, 1} ();
%!     answered = true;
%!   catch
%!     answered = false;
%!   end_try_catch
%!   wrong += answered != calls{c, 2};
%!   if (i == 100)
%!     start = status ("VmRSS");
%!   endif
%! endfor
%! growth = status ("VmRSS") - start;
%! printf ("resident memory after %d calls: %+d kB since call 100\n", n, growth);
%! assert (wrong, 0);
%! assert (growth < 5 * 1024);

%!test
%! ## A quantizer of 2e6 outputs in 1e6 cells would take terabytes; the refusal takes nothing.
%! if (! exist ("/proc/self/status", "file"))
%!   return;
%! endif
%! big = ones (2, 2e6) / 4e6;
%! orvane (big(:, 1:4), 2);
%! peak = status ("VmHWM");
%! fail ("orvane (big, 1e6)", "orvane: This call needs [0-9]+ bytes for N = 2000000 and K = 1000000, more than the [0-9]+ bytes that .+ leaves.");
%! fail ("orvane (big, 3e6)", "needs [0-9]+ bytes for N = 2000000 and K = 3000000");
%! assert (status ("VmHWM") - peak < 64 * 1024);
%! assert (orvane (big(:, 1:4), 2), [1 0 0 0; 0 1 1 1]);
