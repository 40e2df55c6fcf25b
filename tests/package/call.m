% The package as a user meets it: pkg load, help, and the same bits as the CMake-built orvane.mex.
% Run by install.m as: octave-cli ... call.m <temporary prefix> <built orvane.mex> <nm>
args = argv ();
[root, built, nm] = args{1:3};
pkg ("local_list", fullfile (root, "octave_packages"));
pkg ("global_list", fullfile (root, "global_packages"));
pkg load orvane

% The compiled function runs, from the package's architecture folder, with its help beside it.
installed = which ("orvane");
assert (exist ("orvane"), 3);
assert (strncmp (installed, root, numel (root)), installed);
assert (! isempty (strfind (get_help_text ("orvane"), "[Qstar, mi] = orvane(P, K)")));
[~, symbols] = system (sprintf ("'%s' -D --defined-only '%s'", nm, installed));
exported = regexp (symbols, '^\S+ [TtWwVviu] (\S+)$', "tokens", "lineanchors");
assert ([exported{:}], {"mexFunction@@MEX"});

% The package compiles the same sources with the same flags: the same bits as the build's MEX,
% loaded here under another name.
copyfile (built, fullfile (root, "orvane_built.mex"));
addpath (root);
rand ("seed", 7);
channels = {[0.4 0.3 0.2 0.1; 0.1 0.2 0.3 0.4], rand(2, 200), [rand(2, 50); rand(1, 50)]};
for c = 1:numel (channels)
  P = channels{c};
  for K = [1 2 3 7 size(P, 2)]
    [Q, mi] = orvane (P, K);
    [Qb, mib] = orvane_built (P, K);
    assert (Q, Qb);
    assert (typecast (mi, "uint64"), typecast (mib, "uint64"));
  endfor
endfor
try
  orvane (P);
  error ("no error raised");
catch err
  assert (err.message, "orvane: Incorrect number of input args.");
end_try_catch

% Every function file beside orvane.mex (orvane_sort, orvane_cells, ...); each one's %! blocks
% pass as `test` runs them for a user.
assert (fileparts (which ("orvane_sort")), fileparts (installed));
assert (exist ("orvane_cells"), 3);
files = dir (fullfile (fileparts (installed), "*.m"));
assert (numel (files) >= 3);
for f = {files.name}
  [~, fn] = fileparts (f{1});
  [n, nmax] = test (fn, "quiet", stdout);
  assert (n > 0 && n == nmax, sprintf ("test %s: %d of %d passed", fn, n, nmax));
endfor

% The examples stay off the path pkg load sets, in the package's examples folder; on the path,
% they run from there and their %! blocks pass.
examples = fullfile (pkg ("list", "orvane"){1}.dir, "examples");
names = {"biawgn", "biawgn_channel", "polar_construction", "polar_bit_channels", ...
         "polar_combine", "sweep_parallel"};
for ex = names
  assert (exist (ex{1}), 0, ex{1});
  assert (exist (fullfile (examples, [ex{1} ".m"]), "file"), 2, ex{1});
endfor
addpath (examples);
for ex = names
  assert (strncmp (which (ex{1}), root, numel (root)), ex{1});
endfor
picture = [tempname() ".png"];
[frozen, order, pe, R] = polar_construction (3, [], [], 4, "picture", picture);
assert (numel (R.info), 4);
assert (frozen, setdiff (1:8, R.info));
assert (exist (picture, "file"), 2);
unlink (picture);
[n, nmax] = test ("polar_combine", "quiet", stdout);
assert (n > 0 && n == nmax, sprintf ("test polar_combine: %d of %d passed", n, nmax));
