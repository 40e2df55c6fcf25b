% Runs the shared table of gateway cases in Octave and writes a results file in the loaders' form.
% Run as: octave-cli --quiet --norc --no-history run_cases.m <dir of orvane.mex> <inputs> <results>
args = argv ();
addpath (args{1});

function v = values (field)
  if (isempty (field))
    v = [];
  else
    v = hex2num (strsplit (field, ","));
  endif
endfunction

function a = argument (field)
  f = strsplit (field, " ");
  cls = f{1};  kind = f{2};  m = str2double (f{3});  n = str2double (f{4});
  v = zeros (m, n);
  if (numel (f) > 4 && ! isempty (f{5}))
    v(:) = values (f{5});
  endif
  switch (cls)
    case "double"
      switch (kind)
        case "complex", a = complex (v, ones (m, n));
        case "sparse", a = sparse (v);
        otherwise, a = v;
      endswitch
    case "logical", a = false (m, n);
    case "char", a = repmat ("a", m, n);
    case "cell", a = cell (m, n);
    case "struct", a = repmat (struct (), m, n);
    case "function_handle", a = @sin;
    otherwise, a = zeros (m, n, cls);
  endswitch
endfunction

function s = hex (v)
  if (isempty (v))
    s = "";
  else
    s = strjoin (cellstr (num2hex (v(:)))', ",");
  endif
endfunction

in = fopen (args{2}, "r");
out = fopen (args{3}, "w");
while (ischar (line = fgetl (in)))
  f = strsplit (line, "\t");
  name = f{1};
  nlhs = str2double (f{2});
  rhs = cellfun (@argument, f(3:end), "UniformOutput", false);
  res = cell (1, max (nlhs, 1));
  lastwarn ("", "");
  try
    if (nlhs == 0)
      clear ans;
      orvane (rhs{:});
      res{1} = ans;
    else
      [res{1:nlhs}] = orvane (rhs{:});
    endif
    fprintf (out, "%s\tok", name);
    for i = 1:numel (res)
      fprintf (out, "\t%dx%d:%s", rows (res{i}), columns (res{i}), hex (res{i}));
    endfor
    [~, warned] = lastwarn ();
    if (! isempty (warned))
      fprintf (out, "\twarning:%s", warned);
    endif
    fprintf (out, "\n");
  catch err
    % Octave puts the function's name before the gateway's own message.
    fprintf (out, "%s\terror\t%s\t%s\n", name, err.identifier, regexprep (err.message, "^orvane: ", ""));
  end_try_catch
endwhile
fclose (in);
fclose (out);
