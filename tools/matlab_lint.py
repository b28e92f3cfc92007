#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Finds the Octave-only forms in .m files that MATLAB cannot run.

    matlab_lint.py FILE_OR_FOLDER...   every offending line as file:line: form: text
    matlab_lint.py --self-test FIXTURES  the fixture table: every bad line is
                                         caught as its form, no good line is

MATLAB is not on the build machines, so this is what keeps the job layer
runnable there. Lines of %! test blocks (Octave's test harness only) and
%{ ... %} block comments are skipped. Each line is cut into code, strings
and comment first, so a form inside a string or a comment is no finding,
and a quote after a name, a closing bracket or a dot is a transpose.
Exit status: 0 nothing found, 1 findings, 2 bad use.
"""

import os
import re
import sys

KEYWORDS = {'if', 'elseif', 'else', 'for', 'while', 'switch', 'case', 'otherwise', 'function',
            'return', 'try', 'catch', 'end', 'break', 'continue', 'parfor', 'global', 'persistent'}

# (form, pattern on the code of a line with its strings blanked)
CODE_FORMS = [
    ('+=', re.compile(r'\+=')),
    ('-=', re.compile(r'-=')),
    ('*=', re.compile(r'(?<![.*])\*=')),
    ('/=', re.compile(r'(?<![.~])/=')),
    ('!=', re.compile(r'!=')),
    ('!x', re.compile(r'!(?!=)')),
    ('printf', re.compile(r'(?<![\w.])printf\b')),
    ('puts', re.compile(r'(?<![\w.])f?puts\b')),
    ('fdisp', re.compile(r'(?<![\w.])fdisp\b')),
    ('fflush (stdout)', re.compile(r'(?<![\w.])fflush\s*\(\s*stdout\s*\)')),
    ('end keyword', re.compile(r'(?<![\w.])(endif|endfor|endwhile|endfunction|endswitch|'
                               r'end_try_catch|end_unwind_protect|endparfor)\b')),
    ('unwind_protect', re.compile(r'(?<![\w.])unwind_protect(_cleanup)?\b')),
    ('**', re.compile(r'\*\*')),
    ('stdout/stderr', re.compile(r'(?<![\w.])(stdout|stderr)\b')),
    ('merge', re.compile(r'(?<![\w.])(merge|ifelse)\s*\(')),
]
# Octave's functions that MATLAB lacks, unless the file makes the name a
# variable of its own.
FUNCTIONS = ['rows', 'columns']
ASSIGNED = r'(^|[\s,;\[(])%s\s*(=(?!=)|[,\]]([^=\n]*\]\s*=(?!=)))'


def split_line(line):
    """(code, comment, has_double_quote): the line's code with every string
    blanked to spaces between its quotes, the comment after % or #, and
    whether a double-quoted string appears."""
    code = []
    i = 0
    n = len(line)
    double = False
    while i < n:
        ch = line[i]
        if ch in '%#':
            return ''.join(code), line[i:], double
        if line.startswith('...', i):
            # A continuation: the rest of the line is a comment.
            return ''.join(code), line[i + 3:], double
        if ch == '"':
            double = True
            j = i + 1
            while j < n:
                if line[j] == '\\':
                    j += 2
                    continue
                if line[j] == '"':
                    if j + 1 < n and line[j + 1] == '"':
                        j += 2
                        continue
                    break
                j += 1
            code.append('"' + ' ' * (min(j, n) - i - 1) + '"')
            i = j + 1
            continue
        if ch == "'" and not is_transpose(code):
            j = i + 1
            while j < n:
                if line[j] == "'":
                    if j + 1 < n and line[j + 1] == "'":
                        j += 2
                        continue
                    break
                j += 1
            code.append("'" + ' ' * (min(j, n) - i - 1) + "'")
            i = j + 1
            continue
        code.append(ch)
        i += 1
    return ''.join(code), '', double


def is_transpose(code):
    """A quote right after a name, a number, a closing bracket, a dot or
    another transpose is a transpose; after anything else it opens a string."""
    text = ''.join(code)
    if not text or text[-1].isspace():
        return False
    if text[-1] in ')]}.\'':
        return True
    m = re.search(r'[A-Za-z0-9_]+$', text)
    return bool(m) and m.group(0) not in KEYWORDS


def local_names(lines):
    """Names a file assigns or takes as parameters: a variable called rows
    there is no call of Octave's rows."""
    names = set()
    for line in lines:
        code = split_line(line)[0]
        for name in FUNCTIONS:
            if re.search(ASSIGNED % name, code):
                names.add(name)
            m = re.match(r'\s*function\b[^(]*\(([^)]*)\)', code)
            if m and re.search(r'\b%s\b' % name, m.group(1)):
                names.add(name)
    return names


def findings(lines):
    """(line number, form) of every Octave-only form in the lines of a file."""
    found = []
    in_block = False
    variables = local_names(lines)
    for number, raw in enumerate(lines, 1):
        line = raw.rstrip('\n')
        stripped = line.strip()
        if line.startswith('%!'):
            continue
        if stripped in ('%{', '#{'):
            in_block = True
            continue
        if in_block:
            in_block = stripped not in ('%}', '#}')
            continue
        code, comment, double = split_line(line)
        if comment.startswith('#'):
            found.append((number, '# comment'))
        if double:
            found.append((number, 'double-quoted string'))
        for form, pattern in CODE_FORMS:
            if pattern.search(code):
                found.append((number, form))
        if (number, 'fflush (stdout)') in found and (number, 'stdout/stderr') in found:
            found.remove((number, 'stdout/stderr'))
        for name in FUNCTIONS:
            if name not in variables and re.search(r'(?<![\w.])%s\s*\(' % name, code):
                found.append((number, name))
        m = re.match(r'\s*function\b[^(]*\(([^)]*)', code)
        if m and '=' in m.group(1):
            found.append((number, 'default argument'))
    return found


def m_files(paths):
    for path in paths:
        if os.path.isdir(path):
            for root, _, files in sorted(os.walk(path)):
                for name in sorted(files):
                    if name.endswith('.m'):
                        yield os.path.join(root, name)
        else:
            yield path


def lint(paths):
    count = 0
    for path in m_files(paths):
        with open(path, encoding='utf-8') as f:
            lines = f.readlines()
        for number, form in findings(lines):
            print('%s:%d: %s: %s' % (path, number, form, lines[number - 1].strip()))
            count += 1
    if count:
        print('%d Octave-only forms outside %%! blocks' % count)
    return 1 if count else 0


def self_test(table):
    """The fixture table: lines 'FORM<TAB>code' (a bad line that must be
    found as FORM, alone) and 'ok<TAB>code' (a line that must pass)."""
    failures = 0
    cases = 0
    with open(table, encoding='utf-8') as f:
        for row in f:
            if not row.strip() or row.startswith(';'):
                continue
            form, code = row.rstrip('\n').split('\t', 1)
            code = code.replace('\\n', '\n')
            got = sorted({name for _, name in findings(code.split('\n'))})
            want = [] if form == 'ok' else [form]
            cases += 1
            if got != want:
                print('%s: expected %s, found %s: %s' % (table, want or 'nothing', got or 'nothing', code))
                failures += 1
    print('%d fixture lines, %d wrong' % (cases, failures))
    return 1 if failures or cases == 0 else 0


def main(argv):
    if len(argv) == 3 and argv[1] == '--self-test':
        return self_test(argv[2])
    if len(argv) < 2 or argv[1].startswith('-'):
        print(__doc__, file=sys.stderr)
        return 2
    return lint(argv[1:])


if __name__ == '__main__':
    sys.exit(main(sys.argv))
