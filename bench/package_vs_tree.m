% PACKAGE_VS_TREE  Times the modules a user gets from `pkg install` against
% the build tree's, side by side in one Octave run, in every mode, on one
% thread and on all cores, and checks that both give the same bits.
%
%   TESSMERE_PACKAGE=build/tessmere-<version>.tar.gz \
%   TESSMERE_MODULE_DIR=build/mex octave-cli bench/package_vs_tree.m
%
% The package is installed into a scratch prefix with a scratch package
% list (run it with HOME in a scratch folder too); both sets of modules are
% then loaded at once under other names, so their calls can take turns.

% SPDX-License-Identifier: BSD-3-Clause

1;

function t = seconds_of (f)
  tic;
  f ();
  t = toc;
endfunction

function text = yes_no (ok)
  if ok
    text = "yes";
  else
    text = "NO";
  endif
endfunction

% All three outputs of one module call.
function out = call (name, args)
  [e, bx, by] = feval (name, args{:});
  out = {e, bx, by};
endfunction

function same = same_bits (a, b)
  same = true;
  for k = 1:numel (a)
    same = same && isequal (size (a{k}), size (b{k})) ...
           && isequal (typecast (a{k}(:), "uint64"), typecast (b{k}(:), "uint64"));
  endfor
endfunction

tarball = getenv ("TESSMERE_PACKAGE");
tree = getenv ("TESSMERE_MODULE_DIR");
if isempty (tarball) || isempty (tree)
  error ("package_vs_tree: set TESSMERE_PACKAGE and TESSMERE_MODULE_DIR");
endif
scratch = tempname ();
mkdir (scratch);
pkg ("prefix", fullfile (scratch, "prefix"), fullfile (scratch, "archprefix"));
pkg ("local_list", fullfile (scratch, "octave_packages"));
printf ("installing %s into a scratch prefix\n", tarball);
evalc ("pkg ('install', '-local', tarball)");
pkg load tessmere
installed = fileparts (which ("tessmere"));

% Both module sets under their own names in one folder.
modules = fullfile (scratch, "modules");
mkdir (modules);
for name = {"tessmere", "tessmere1"}
  copyfile (fullfile (installed, [name{1} ".mex"]), fullfile (modules, [name{1} "_package.mex"]));
  copyfile (fullfile (tree, [name{1} ".mex"]), fullfile (modules, [name{1} "_tree.mex"]));
endfor
addpath (modules);

% A 192 x 192 smooth image with noise, 8 PCA planes of 7 x 7 patches, r = 10.
rand ("seed", 3);
randn ("seed", 3);
[yy, xx] = meshgrid (linspace (0, 1, 192));
I = 0.5 + 0.3 * sin (6 * xx) .* cos (5 * yy) + 0.05 * randn (192);
H = tessmere_patch_features (I, 3, 8);
[Vx, Vy] = tessmere_identity_centres (size (I));
Tm = 0.1 + 0.05 * xx;
T = 0.12;
r = 10;
calls = {
  "mean",          @(m) call (["tessmere" m], {I, H, H, Vx, Vy, T, r, false, false})
  "median",        @(m) call (["tessmere" m], {I, H, H, Vx, Vy, T, r, true, false})
  "patch-wise",    @(m) call (["tessmere" m], {I, H, H, Vx, Vy, T, r, false, true})
  "tessmere1 map", @(m) call (["tessmere1" m], {I, H, H, Vx, Vy, T, r, false, false, [], [], false, Tm})
};
repeats = 7;
printf ("Package against build tree: %d x %d image, d = 8, r = %d, medians of %d calls taken in turns\n",
        rows (I), columns (I), r, repeats);
printf ("%-14s %8s %12s %12s %10s %s\n", "mode", "threads", "tree s", "package s", "pkg/tree", "identical");
worst = 0;
for threads = {"1", ""}
  setenv ("TESSMERE_NUM_THREADS", threads{1});
  label = threads{1};
  if isempty (label)
    label = "all";
  endif
  for k = 1:rows (calls)
    f = calls{k, 2};
    a = f ("_tree");  % loads both modules and warms their caches
    b = f ("_package");
    tt = zeros (1, repeats);
    tp = zeros (1, repeats);
    for rep = 1:repeats  % in turns, each first every other time
      if mod (rep, 2)
        tt(rep) = seconds_of (@() f ("_tree"));
        tp(rep) = seconds_of (@() f ("_package"));
      else
        tp(rep) = seconds_of (@() f ("_package"));
        tt(rep) = seconds_of (@() f ("_tree"));
      endif
    endfor
    ratio = median (tp) / median (tt);
    worst = max (worst, ratio);
    printf ("%-14s %8s %12.4f %12.4f %10.3f %s\n", calls{k, 1}, label, median (tt), median (tp), ratio,
            yes_no (same_bits (a, b)));
  endfor
endfor
unsetenv ("TESSMERE_NUM_THREADS");
printf ("slowest package/tree ratio: %.3f\n", worst);
rmpath (modules);
clear -f
pkg unload tessmere
pkg ("uninstall", "-local", "tessmere");
confirm_recursive_rmdir (false);
rmdir (scratch, "s");
