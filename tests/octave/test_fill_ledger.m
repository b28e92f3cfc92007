% The quality ledger of tessmere_fill: the error inside the hole (root
% mean square against the lost values) on small synthetic fixtures, each
% chosen to show one stage's job, against the value recorded for it.  The
% tolerance is 0.1 % of the recorded value: a change of about 10 % to any
% stage's setting, or dropping a piece of one (docs/fill.md lists those
% tried), moves some case by more than that (most of them by several per
% cent), while the same fill with one or many BLAS threads agrees to 7
% digits.  The textures carry a little
% noise so that no two matches tie exactly: a tie is decided by rounding.
% A change to the fill that is meant re-records the ledger in the same
% commit, with the fill bench's numbers in its message.
%
%   ramp      a plane: every stage must keep it (the start, the blurred
%             border, the copy's border step, the fit's plane)
%   bowl      a quadratic: the biharmonic start continues it, the
%             harmonic one does not; the fade from one to the other
%   blob      smooth bumps: the smooth start and the fit's low frequencies
%   edge      a straight step with faint texture: the sparse refinement
%             and the spectral fit continue it across a thin hole
%   periodic  two gratings with faint noise: the fit carries them, the
%             copy lays them back where its matches agree
%   random    blurred noise: only the copied detail can guess it
%   hills     smooth bumps under a disc of more than 6000 pixels: the
%             iterative biharmonic fill; under thin lines of as many: the
%             direct one
% Holes: a scratch and a band (thin), lines of text and a dense grid of
% them (thin, where the detail's blur widens), a disc (wide) and deeper
% discs; 'copy' on the wide ones.  Every fill but 'copy' holds back known
% pixels and weighs its estimates by them, so every case also guards the
% held-back pixels and the weights.

% SPDX-License-Identifier: BSD-3-Clause

%!function T = ledger_fixtures ()
%!  [x, y] = ndgrid (1:64, 1:64);
%!  % Noise from an integer generator (exact in doubles, so the same on
%!  % every machine), blurred into a texture of unit variance.
%!  u = noise (64 * 64);
%!  g = exp (-(-3:3) .^ 2 / 2);
%!  g = g / sum (g);
%!  N = conv2 (g, g, reshape (u, 64, 64)([ones(1, 3) 1:64 64 * ones(1, 3)], ...
%!                                       [ones(1, 3) 1:64 64 * ones(1, 3)]), 'valid');
%!  N = (N - mean (N(:))) / std (N(:));
%!  ramp = 2 * x + 1.5 * y;
%!  bowl = 40 + 0.08 * (x - 20) .^ 2 + 0.05 * (y - 40) .^ 2 + 0.03 * x .* y;
%!  blob = 100 + 60 * exp (-((x - 28) .^ 2 + (y - 36) .^ 2) / 300) ...
%!         - 40 * exp (-((x - 44) .^ 2 + (y - 20) .^ 2) / 200);
%!  edge = 60 + 100 * (x - 0.6 * y > 10) + 4 * N;
%!  periodic = 128 + 50 * sin (2 * pi * (x + 2 * y) / 9) + 20 * cos (2 * pi * x / 6) + 2 * N;
%!  random = 128 + 30 * N;
%!  scratch = abs (y - 0.5 * x - 18) < 1.2;
%!  band = abs (x - 0.3 * y - 22) < 4.5;
%!  text = false (64);
%!  for r0 = 10:14:55
%!    text(r0:r0 + 1, 8:56) = true;
%!    text(r0 - 3:r0 + 5, 10:6:54) = true;
%!  end
%!  dense = false (64);
%!  for r0 = 8:7:56
%!    dense(r0:r0 + 1, 6:58) = true;
%!  end
%!  dense(7:57, 12:9:54) = true;
%!  disc = (x - 32) .^ 2 + (y - 33) .^ 2 < 11 ^ 2;
%!  % A hole large enough for the iterative biharmonic fill (more than
%!  % 6000 pixels with its held-back copy), on smooth bumps.
%!  [X, Y] = ndgrid (1:128, 1:128);
%!  hills = 100 + 60 * exp (-((X - 50) .^ 2 + (Y - 70) .^ 2) / 1200) ...
%!          - 40 * exp (-((X - 90) .^ 2 + (Y - 40) .^ 2) / 800) + 0.2 * X;
%!  large = (X - 64) .^ 2 + (Y - 62) .^ 2 < 40 ^ 2;
%!  % Thin lines of more than 6000 pixels (6050): a
%!  % thin hole's biharmonic fill is solved directly however large.
%!  lines = false (128);
%!  for r0 = 4:5:124
%!    lines(r0:r0 + 1, 4:124) = true;
%!  end
%!  deep = (x - 32) .^ 2 + (y - 33) .^ 2 < 19 ^ 2;
%!  % name, image, hole, options, recorded error
%!  T = {'ramp wide',       ramp,     disc,    {},                 0.05209084;
%!       'ramp wide copy',  ramp,     disc,    {'Method', 'copy'}, 0.1438346;
%!       'bowl wide',       bowl,     disc,    {},                 0.8222213;
%!       'blob wide',       blob,     disc,    {},                 2.316715;
%!       'blob thin',       blob,     scratch, {},                 0.03348302;
%!       'blob band',       blob,     band,    {},                 0.1673392;
%!       'edge thin',       edge,     scratch, {},                 4.246685;
%!       'edge wide',       edge,     disc,    {},                 15.16441;
%!       'periodic thin',   periodic, scratch, {},                 2.577484;
%!       'periodic band',   periodic, band,    {},                 6.394175;
%!       'periodic text',   periodic, text,    {},                 7.863632;
%!       'periodic dense',  periodic, dense,   {},                 3.44675;
%!       'periodic wide',   periodic, disc,    {},                 2.207626;
%!       'periodic deep',   periodic, deep,    {},                 1.889268;
%!       'random thin',     random,   scratch, {},                 13.38799;
%!       'random wide',     random,   disc,    {},                 14.16159;
%!       'random wide copy', random,  disc,    {'Method', 'copy'}, 10.47103;
%!       'hills large',     hills,    large,   {},                 14.60749;
%!       'hills lines',     hills,    lines,   {},                 0.02874318};
%!endfunction

% Uniform numbers in [0, 1) from two steps of a linear congruential
% generator (every product below 2^53, so exact in doubles).
%!function u = noise (count)
%!  u = mod ((1:count)' * 1103515245 + 12345, 2 ^ 31);
%!  u = mod (u * 1103515245 + 12345, 2 ^ 31) / 2 ^ 31;
%!endfunction

%!test
%! T = ledger_fixtures ();
%! report = {};
%! for i = 1:rows (T)
%!   [name, S, h, opts, want] = T{i, :};
%!   J = tessmere_fill (S, h, 'Verbose', false, opts{:});
%!   got = sqrt (mean ((J(h) - S(h)) .^ 2));
%!   if ~(abs (got - want) <= 0.001 * want)
%!     report{end + 1} = sprintf ('%s: %.6g, recorded %.6g (%+.2f %%)', name, got, want, ...
%!                                100 * (got - want) / want);
%!   end
%! end
%! assert (isempty (report), strjoin (report, '\n'));
