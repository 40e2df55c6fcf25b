% Runs one file of %!test blocks against the built orvane.mex; exits 1 unless every block passes.
args = argv ();
addpath (args{1});
[n, nmax] = test (args{2}, "quiet", stdout);
printf ("%s: %d passed, %d failed\n", args{2}, n, nmax - n);
exit (double (nmax == 0 || n != nmax));
