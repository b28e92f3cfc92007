% Octave shows a MEX module's help only from a same-named .m file in the
% module's own folder, and calls that .m file instead of the module when it
% comes first on the path. pkg puts .m files and modules in two different
% folders, so move each module's help text next to the module.

% SPDX-License-Identifier: BSD-3-Clause
function post_install (desc)
  arch = [__octave_config_info__("canonical_host_type"), "-", ...
          __octave_config_info__("api_version")];
  archdir = fullfile (desc.archprefix, arch);
  for name = {"tessmere", "tessmere1", "tessmere_features", "tessmere_denoise_core", "tessmere_denoise_wiener", ...
              "tessmere_blas_threads", "tessmere_interrupts", "tessmere_laplacian"}
    help_file = fullfile (desc.dir, [name{1}, ".m"]);
    module = fullfile (archdir, [name{1}, ".mex"]);
    if (! exist (module, "file"))
      error ("tessmere: post_install: %s was not built", module);
    endif
    [ok, msg] = movefile (help_file, archdir);
    if (! ok)
      error ("tessmere: post_install: cannot move %s to %s: %s", help_file, archdir, msg);
    endif
  endfor
endfunction
