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
