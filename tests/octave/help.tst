## help orvane: the help file beside the MEX, its example, and the MEX still the one that runs.

%!test
%! [text, format] = get_help_text ("orvane");
%! assert (format, "plain text");
%! for part = {"[Qstar, mi] = orvane(P, K)", "K x N", "bits", "equally likely", ...
%!             "consecutive", "K >= N", "N x N identity", "1e-15", "Example:"}
%!   assert (! isempty (strfind (text, part{1})), part{1});
%! endfor
%! assert (get_first_help_sentence ("orvane"), ...
%!         "ORVANE  Optimal K-cell quantizer of a binary-input channel.");

%!test
%! ## The compiled function runs, and the help file lies beside it.
%! assert (exist ("orvane"), 3);
%! [dir, ~, ext] = fileparts (which ("orvane"));
%! assert (ext, [".", mexext()]);
%! assert (exist (fullfile (dir, "orvane.m"), "file"), 2);
%! assert (orvane ([0.5 0.5; 0.5 0.5], 1), [1 1]);

%!test
%! ## The example in the help does what its comments say.
%! text = get_help_text ("orvane");
%! example = strsplit (text(strfind (text, "Example:") + 8:end), "\n", "collapsedelimiters", false);
%! example = example(1:find (cellfun (@isempty, strtrim (example(2:end))), 1));
%! evalc (strjoin (example, "\n"));
%! assert (Qstar, [1 1 0 0; 0 0 1 1]);
%! assert (mi, 0.1187, 5e-5);
%! assert (Qid, eye (4));

%!test
%! ## Without the compiled function beside it, the help file says so.
%! dir = tempname ();
%! mkdir (dir);
%! unwind_protect
%!   copyfile (fullfile (fileparts (which ("orvane")), "orvane.m"), dir);
%!   clear orvane;
%!   addpath (dir);
%!   try
%!     orvane ([0.5 0.5; 0.5 0.5], 1);
%!     error ("the help file ran without an error");
%!   catch err
%!     assert (err.identifier, "orvane:notCompiled");
%!   end_try_catch
%! unwind_protect_cleanup
%!   rmpath (dir);
%!   clear orvane;
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (dir, "s");
%! end_unwind_protect
%! assert (exist ("orvane"), 3);

%!function lines = example (name)
%!  ## The lines of the help's example: from "Example:" to the first blank line.
%!  text = get_help_text (name);
%!  lines = strsplit (text(strfind (text, "Example:") + 8:end), "\n", "collapsedelimiters", false);
%!  lines = strjoin (lines(1:find (cellfun (@isempty, strtrim (lines(2:end))), 1)), "\n");
%!endfunction

%!test
%! ## The functions beside orvane: each compiled one runs with its help file beside it.
%! for fn = {"orvane_cells", "orvane_curve", "orvane_batch", "orvane_sort", "orvane_info"}
%!   assert (exist (fn{1}), 3, fn{1});
%!   [dir, ~, ext] = fileparts (which (fn{1}));
%!   assert (ext, [".", mexext()]);
%!   assert (exist (fullfile (dir, [fn{1} ".m"]), "file"), 2);
%! endfor

%!test
%! ## orvane_sort's, orvane_info's and orvane_curve's examples do what their comments say.
%! evalc (example ("orvane_sort"));
%! assert (order, [1 3 4 2]);
%! assert (Q, [1 0 1 0; 0 1 0 1]);
%! evalc (example ("orvane_info"));
%! assert (info, 0.1187, 5e-5);
%! assert (info, mi - 2e-15, 1e-16);
%! assert (infop, 0.1002, 5e-5);
%! evalc (example ("orvane_curve"));
%! [~, mi] = orvane (P, 2);
%! assert (mi_k(2), mi);
%! assert (mi_k(2), 0.1187, 5e-5);

%!test
%! ## orvane_sort.m, orvane_info.m and orvane_curve.m are help files too: alone, they say the
%! ## binary is missing.
%! for fn = {"orvane_sort", "orvane_info", "orvane_curve"}
%!   dir = tempname ();
%!   mkdir (dir);
%!   unwind_protect
%!     copyfile (fullfile (fileparts (which (fn{1})), [fn{1} ".m"]), dir);
%!     clear (fn{1});
%!     addpath (dir);
%!     try
%!       feval (fn{1}, [1 1; 1 1], [1 3]);
%!       error ("the help file %s ran without an error", fn{1});
%!     catch err
%!       assert (err.identifier, "orvane:notCompiled");
%!     end_try_catch
%!   unwind_protect_cleanup
%!     rmpath (dir);
%!     clear (fn{1});
%!     confirm_recursive_rmdir (false, "local");
%!     rmdir (dir, "s");
%!   end_unwind_protect
%!   assert (exist (fn{1}), 3);
%! endfor
