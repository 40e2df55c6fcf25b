% Installs the Octave package into a temporary prefix, then uses it from a fresh octave-cli.
% Run as: octave-cli --quiet --norc --no-history install.m <orvane-x.y.z.tar.gz> <built orvane.mex> <nm>
% Nothing touches the user's own package lists: prefix and both lists lie in the temporary folder.
args = argv ();
[archive, built, nm] = args{1:3};
root = tempname ();
mkdir (root);
unwind_protect
  pkg ("prefix", fullfile (root, "share"), fullfile (root, "arch"));
  pkg ("local_list", fullfile (root, "octave_packages"));
  pkg ("global_list", fullfile (root, "global_packages"));
  pkg ("install", "-local", archive);
  assert (cellfun (@(p) p.name, pkg ("list"), "uniformoutput", false), {"orvane"});

  ## pkg describe reads DESCRIPTION (its Depends line among them) and INDEX.
  text = evalc ("pkg describe -verbose orvane");
  for part = {"Package name:", "orvane", "Version:", "Short description:", ...
              "orvane_sort", "orvane_cells", "polar_construction", "Status:"}
    assert (! isempty (strfind (text, part{1})), part{1});
  endfor
  [desc, flag] = pkg ("describe", "orvane");
  assert (flag, {"Not loaded"});
  assert (desc{1}.depends{1}.package, "octave");
  assert (compare_versions (OCTAVE_VERSION (), [desc{1}.depends{1}.version], ...
                            desc{1}.depends{1}.operator));

  ## The licence: named in DESCRIPTION, its text installed beside it.
  installed = pkg ("list", "orvane"){1};
  assert (installed.license, "BSD-3-Clause");
  fid = fopen (fullfile (installed.dir, "packinfo", "COPYING"));
  assert (fgetl (fid), "BSD 3-Clause License");
  fclose (fid);

  cli = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
  here = fileparts (mfilename ("fullpath"));
  status = system (sprintf ("'%s' --quiet --norc --no-history '%s' '%s' '%s' '%s'", cli, ...
                            fullfile (here, "call.m"), root, built, nm));
  assert (status, 0, "the installed package failed in a fresh octave-cli");

  pkg ("uninstall", "-local", "orvane");
  assert (isempty (pkg ("list")));
unwind_protect_cleanup
  confirm_recursive_rmdir (false);
  rmdir (root, "s");
end_unwind_protect
printf ("package: 1 passed, 0 failed\n");
