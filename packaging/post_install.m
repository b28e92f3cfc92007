% Octave shows a MEX module's help only from a same-named .m file in the
% module's own folder, and calls that .m file instead of the module when it
% comes first on the path. pkg puts .m files and modules in two different
% folders, so move each module's help text next to the module.

% SPDX-License-Identifier: BSD-3-Clause
function post_install (desc)
  arch = [__octave_config_info__("canonical_host_type"), "-", ...
          __octave_config_info__("api_version")];
  archdir = fullfile (desc.archprefix, arch);
  % Every module the package's Makefile built (sources.mk lists them).
  modules = dir (fullfile (archdir, "*.mex"));
  if (isempty (modules))
    error ("tessmere: post_install: no module was built in %s", archdir);
  endif
  for k = 1:numel (modules)
    [~, name] = fileparts (modules(k).name);
    help_file = fullfile (desc.dir, [name, ".m"]);
    if (! exist (help_file, "file"))
      error ("tessmere: post_install: the module %s has no help text %s", name, help_file);
    endif
    [ok, msg] = movefile (help_file, archdir);
    if (! ok)
      error ("tessmere: post_install: cannot move %s to %s: %s", help_file, archdir, msg);
    endif
  endfor
endfunction
