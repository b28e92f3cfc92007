#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Writes the Options table of a job's help text from the job's option table.

    help_options.py OCTAVE MODULE_DIR FILE JOB...

For each JOB (denoise, fill_files, ...) the FILE of tessmere_JOB: the rows
after the help's "name  meaning  default" header, up to the next blank
comment line, become tessmere_options (JOB, 'help'). The test
octave.test_option_tables fails while a help and its table differ.
"""
import os
import re
import subprocess
import sys


def table(octave, modules, job):
    code = "addpath ('%s'); fprintf (1, '%%s', tessmere_options ('%s', 'help'));" % (modules, job)
    out = subprocess.run([octave, '--eval', code], check=True, capture_output=True, text=True).stdout
    return out.rstrip('\n').split('\n')[1:]


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    octave, modules = argv[1], argv[2]
    for job in argv[3:]:
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'octave',
                            'tessmere_%s.m' % job)
        lines = open(path, encoding='utf-8').read().split('\n')
        head = next(i for i, l in enumerate(lines) if re.match(r'%\s+name\s+meaning\s+default$', l))
        end = next(i for i in range(head + 1, len(lines)) if lines[i].strip() in ('%', ''))
        rows = [('%     ' + r).rstrip() for r in table(octave, modules, job)]
        lines[head + 1:end] = rows
        open(path, 'w', encoding='utf-8').write('\n'.join(lines))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
