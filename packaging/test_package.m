% Installs the tessmere package tarball into a scratch prefix and checks
% what a user relies on: pkg load puts both modules on the path, help shows
% their help texts, the installed modules compute the same bits as the
% build tree's, pkg test passes, pkg uninstall removes it all.
%
% Environment: TESSMERE_PACKAGE (the tarball), TESSMERE_SCRATCH (a folder it
% may wipe), TESSMERE_BUILD_MEX_DIR (the build tree's modules), HOME (inside
% the scratch folder, so no real package list is touched).

% SPDX-License-Identifier: BSD-3-Clause
1;

function check (ok, varargin)
  if ! ok
    error ("package test: %s", sprintf (varargin{:}));
  endif
endfunction

function text = help_of (name)
  text = evalc (sprintf ("help %s", name));
endfunction

% A random call of every mode on a small grid, from whichever modules are
% first on the path.
function r = sample_calls ()
  rand ("state", 7);
  Ma = rand (9, 8, 2);
  Ha = rand (9, 8, 3);
  H = rand (7, 6, 3);
  [Vx, Vy] = tessmere_map_centres ([7 6], [9 8]);
  Tm = 0.1 + rand (7, 6) / 5;
  mask = rand (7, 6) > 0.3;
  r = {};
  for mode = {{false, false}, {true, false}, {false, true}}
    [e, bx, by] = tessmere (Ma, H, Ha, Vx, Vy, 0.2, 2, mode{1}{:}, mask, [], false);
    r(end+1:end+3) = {e, bx, by};
    [e, bx, by] = tessmere1 (Ma, H, Ha, Vx, Vy, 0.2, 2, mode{1}{:}, mask, [], false, Tm);
    r(end+1:end+3) = {e, bx, by};
  endfor
endfunction

tarball = getenv ("TESSMERE_PACKAGE");
scratch = getenv ("TESSMERE_SCRATCH");
build_mex = getenv ("TESSMERE_BUILD_MEX_DIR");
check (exist (tarball, "file") == 2, "no package at '%s'", tarball);
check (! isempty (scratch) && ! isempty (build_mex), "TESSMERE_SCRATCH and TESSMERE_BUILD_MEX_DIR must be set");
check (strncmp (getenv ("HOME"), scratch, numel (scratch)), "HOME must lie in the scratch folder");

if exist (scratch, "dir")
  confirm_recursive_rmdir (false);
  rmdir (scratch, "s");
endif
mkdir (fullfile (scratch, "home"));
prefix = fullfile (scratch, "prefix");
archprefix = fullfile (scratch, "archprefix");
pkg ("prefix", prefix, archprefix);
pkg ("local_list", fullfile (scratch, "octave_packages"));
cd (scratch);

printf ("installing %s\n", tarball);
pkg ("install", "-local", tarball);
list = pkg ("list", "tessmere");
check (numel (list) == 1, "pkg list does not show tessmere after install");
printf ("installed tessmere %s in %s\n", list{1}.version, list{1}.dir);

check (exist ("tessmere") == 0, "tessmere is on the path before pkg load");
pkg load tessmere
% Every module the build tree has (sources.mk's list) comes with the package.
modules = arrayfun (@(f) f.name(1:end-4), dir (fullfile (build_mex, "*.mex")), "UniformOutput", false)';
check (numel (modules) >= 2 && any (strcmp (modules, "tessmere1")), "no modules found in %s", build_mex);
for name = modules
  where = which (name{1});
  check (exist (name{1}) == 3, "%s is not a loaded MEX module after pkg load (%s)", name{1}, where);
  check (strncmp (where, archprefix, numel (archprefix)), "%s comes from %s, not the package", name{1}, where);
  check (exist (fullfile (fileparts (where), [name{1} ".m"]), "file") == 2,
         "the help text of %s is not beside the module", name{1});
  check (isempty (dir (fullfile (list{1}.dir, [name{1} ".m"]))),
         "a copy of %s.m is left where it would shadow the module", name{1});
endfor

% Help text, as a user sees it.
for name = [modules, {"tessmere_patch_features", "tessmere_pca_features", "tessmere_identity_centres", ...
                      "tessmere_map_centres"}]
  text = help_of (name{1});
  check (! isempty (strfind (text, upper (name{1}))), "help %s lacks its H1 line:\n%s", name{1}, text);
  check (! isempty (strfind (text, "See also")), "help %s lacks 'See also'", name{1});
endfor
check (! isempty (strfind (help_of ("tessmere"), "search_radius")), "help tessmere does not describe its inputs");
check (! isempty (strfind (help_of ("tessmere1"), "Tm")), "help tessmere1 does not describe Tm");

% A call through the package: the identity setting gives Ma back exactly.
I = magic (6);
[Vx, Vy] = tessmere_identity_centres (size (I));
[e, bx, by] = tessmere (I, I, I, Vx, Vy, 1, 0);
check (isequal (e, I) && isequal (bx, Vx) && isequal (by, Vy), "the identity call does not return its input");

% The same bits as the build tree's modules, in every mode.
from_package = sample_calls ();
addpath (build_mex);
clear tessmere tessmere1
check (strncmp (which ("tessmere"), build_mex, numel (build_mex)), "build modules not found in %s", build_mex);
from_build = sample_calls ();
rmpath (build_mex);
clear tessmere tessmere1
check (strncmp (which ("tessmere"), archprefix, numel (archprefix)), "package module not back on the path");
for i = 1:numel (from_build)
  check (isequal (from_package{i}, from_build{i}), "output %d differs between package and build tree", i);
endfor

% Every help text's example runs from the package alone, in an empty
% folder: no image or helper of the source tree is within reach.
addpath (fullfile (fileparts (mfilename ("fullpath")), "..", "octave", "tests"));
kit = fileparts (which ("tessmere_denoise"));
check (strncmp (kit, scratch, numel (scratch)), "tessmere_denoise is not the package's: %s", kit);
% The job functions, and the help texts beside the compiled modules.
names = {};
for folder = unique ({kit, fileparts(which ("tessmere"))})
  names = [names, regexprep({dir(fullfile (folder{1}, "tessmere*.m")).name}, '\.m$', "")];
endfor
names = unique (names);
here = pwd ();
examples_dir = tempname ();
mkdir (examples_dir);
cd (examples_dir);
failures = {};
for name = names
  code = help_example (help (name{1}));
  try
    evalc (code);
  catch err
    failures{end + 1} = sprintf ("%s: %s", name{1}, err.message);
  end_try_catch
endfor
cd (here);
confirm_recursive_rmdir (false);
rmdir (examples_dir, "s");
check (isempty (failures), "help examples failed from the package:\n%s", strjoin (failures, "\n"));
printf ("%d help examples ran from the package\n", numel (names));

% The package's own tests.
report = evalc ("pkg test tessmere");
printf ("%s", report);
passed = regexp (report, 'PASS\s+(\d+)', "tokens", "once");
failed = regexp (report, 'FAIL\s+(\d+)', "tokens", "once");
check (! isempty (passed) && ! isempty (failed), "no summary from pkg test");
check (str2double (failed{1}) == 0, "pkg test reports %s failures", failed{1});
check (str2double (passed{1}) > 0, "pkg test ran no tests");

pkg unload tessmere
pkg ("uninstall", "-local", "tessmere");
check (isempty (pkg ("list", "tessmere")), "tessmere still listed after uninstall");
check (! exist (list{1}.dir, "dir"), "%s left behind by uninstall", list{1}.dir);
printf ("package test passed\n");
