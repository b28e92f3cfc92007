% SPDX-License-Identifier: BSD-3-Clause
function p = progress_line (what, p, value, unit, t0, long)
% PROGRESS_LINE  One updating line of progress for a long job.
%   P = progress_line ('start', LABEL, TOTAL) starts the clock of a job
%   named LABEL (e.g. 'tessmere_denoise') of TOTAL tiles;
%   P = progress_line ('start', LABEL, TOTAL, UNIT) of TOTAL steps called
%   UNIT (e.g. 'passes'); with UNIT '%' the line shows the share of the
%   work done ("LABEL: 37 % done, ..."), for steps of unequal cost counted
%   in units of work out of TOTAL.  P = progress_line ('start', LABEL,
%   TOTAL, UNIT, T0) counts the time from T0, a tic () taken when the job
%   began, so that its set-up counts; P = progress_line ('start', LABEL,
%   TOTAL, UNIT, T0, true) for a job known to be long (a large image)
%   shows the line from the first step on, without the half second.
%   P = progress_line ('step', P, DONE) after DONE steps: once half a
%   second has passed and the job is expected to take more than two
%   seconds in all (early estimates can be far off), rewrites the line
%   "LABEL: DONE/TOTAL tiles, E s elapsed, about R s left" in place, and
%   ends it after the last step.
%   progress_line ('close') ends a line left open, so that what comes next
%   starts on a line of its own: after an error or Ctrl-C, from an
%   onCleanup.
%   There is one command window, so at most one line is open at a time.
  persistent open
  if isempty (open)
    open = false;
  end
  switch what
    case 'start'
      if nargin < 4
        unit = 'tiles';
      end
      if nargin < 5
        t0 = tic ();
      end
      if nargin < 6
        long = false;
      end
      p = struct ('label', p, 'total', value, 'unit', unit, 't0', t0, 'long', long);
      open = false;
    case 'step'
      elapsed = toc (p.t0);
      left = elapsed / value * (p.total - value);
      if open || p.long || (elapsed > 0.5 && elapsed + left > 2)
        if strcmp (p.unit, '%')
          done = sprintf ('%d %% done', floor (100 * value / p.total));
        else
          done = sprintf ('%d/%d %s', value, p.total, p.unit);
        end
        fprintf (1, '\r%s: %s, %.1f s elapsed, about %.1f s left ', p.label, done, elapsed, left);
        open = value < p.total;
        if ~open
          fprintf (1, '\n');
        end
        flush_stdout ();
      end
    case 'close'
      if open
        fprintf (1, '\n');
        flush_stdout ();
        open = false;
      end
  end
end
