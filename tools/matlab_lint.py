#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""Finds the Octave-only forms in .m files that MATLAB cannot run.

    matlab_lint.py [--octave-only PATH]... FILE_OR_FOLDER...
        every offending line as file:line: form: text
    matlab_lint.py --self-test FIXTURES
        the fixture table: every bad line is caught as its form, no good
        line is

MATLAB is not on the build machines, so this is what keeps the job layer
runnable there. Two kinds of findings: Octave-only syntax and output forms
(CODE_FORMS: +=, !=, endif, # comments, printf, ...) and uses of Octave's
functions that MATLAB lacks (FUNCTIONS, each with its portable
replacement). A name counts as the function when it is called, taken as
a handle or used bare, unless the file makes it a variable of its own
(assigns it, or takes it as a parameter or output); a field (s.rows) is
no use.

Files under --octave-only PATH (the commands of bin/, run by octave-cli
only) are held to the syntax forms but not to the function table. The
few uses the job layer keeps on purpose are in ALLOWED with the reason;
an allowance that matches nothing is itself a finding, so the list
cannot go stale.

Lines of %! test blocks (Octave's test harness only) and %{ ... %} block
comments are skipped. Each line is cut into code, strings and comment
first, so a form inside a string or a comment is no finding, and a quote
after a name, a closing bracket or a dot is a transpose.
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
# Octave's functions that MATLAB lacks, each with what to use instead
# (the printing forms are in CODE_FORMS, which bin/ is held to as well).
FUNCTIONS = [
    ('rows', 'size (x, 1)'),
    ('columns', 'size (x, 2)'),
    ('lookup', 'bin_index (octave/private) for a sorted table'),
    ('postpad', 'indexing into zeros (...) or repmat'),
    ('prepad', 'indexing into zeros (...) or repmat'),
    ('nthargout', '[~, y] = f (...)'),
    ('index', 'strfind (s, t) and its first element'),
    ('rindex', 'strfind (s, t) and its last element'),
    ('ostrsplit', 'strsplit'),
    ('substr', 'indexing s(a:b)'),
    ('vec', 'x(:)'),
    ('isdigit', "isstrprop (s, 'digit')"),
    ('is_function_handle', "isa (f, 'function_handle')"),
    ('do_string_escapes', 'sprintf or compose'),
    ('print_usage', "error ('tessmere:<job>:<what>', ...)"),
    ('isargout', 'nargout'),
    ('program_name', 'mfilename; command lines are in bin/'),
    ('argv', 'function arguments; command lines are in bin/'),
    ('octave_config_info', 'computer or version'),
    ('nproc', "feature ('numcores') guarded by the host"),
    ('getpid', 'tempname for a unique name'),
    ('canonicalize_file_name', "fileattrib's Name or dir's folder"),
    ('make_absolute_filename', 'fullfile (pwd, f)'),
    ('is_absolute_filename', 'a test of the leading filesep or drive'),
    ('tilde_expand', "getenv ('HOME')"),
    ('file_in_loadpath', 'which'),
    ('glob', 'dir'),
    ('stat', "dir, or exist (f, 'file') / isfolder"),
    ('lstat', "dir, or exist (f, 'file')"),
    ('S_ISREG', "isfile or exist (f, 'file') == 2"),
    ('S_ISDIR', 'isfolder'),
    ('S_ISFIFO', 'nothing: no file types'),
    ('S_ISSOCK', 'nothing: no file types'),
    ('S_ISCHR', 'nothing: no file types'),
    ('S_ISBLK', 'nothing: no file types'),
    ('S_ISLNK', 'nothing: no file types'),
    ('link', 'copyfile (MATLAB has no no-replace link)'),
    ('symlink', 'copyfile'),
    ('readlink', 'nothing'),
    ('unlink', 'delete'),
    ('rename', 'movefile'),
    ('dup2', 'system'),
    ('waitpid', 'system'),
    ('randp', 'poissrnd (Statistics Toolbox) or an own sampler'),
    ('crash_dumps_octave_core', "nothing; guard with exist ('OCTAVE_VERSION', 'builtin')"),
    ('sigterm_dumps_octave_core', "nothing; guard with exist ('OCTAVE_VERSION', 'builtin')"),
    ('sighup_dumps_octave_core', "nothing; guard with exist ('OCTAVE_VERSION', 'builtin')"),
]
FUNCTION_NAMES = [name for name, _ in FUNCTIONS]
REPLACEMENT = dict(FUNCTIONS)

# The uses the job layer keeps: (file, function, why). The batch
# functions stop under MATLAB first (check_batch_host).
BATCH_ONLY = ("the batch's no-replace writes need link(), which MATLAB lacks; "
              'under MATLAB the batch forms are not supported')
ALLOWED = [
    ('octave/private/run_file_batch.m', 'crash_dumps_octave_core',
     'no workspace dump over a file in the current folder when a signal stops the batch'),
    ('octave/private/run_file_batch.m', 'sigterm_dumps_octave_core', 'as crash_dumps_octave_core'),
    ('octave/private/run_file_batch.m', 'sighup_dumps_octave_core', 'as crash_dumps_octave_core'),
    ('octave/private/run_file_batch.m', 'canonicalize_file_name', BATCH_ONLY),
    ('octave/private/run_file_batch.m', 'lstat', BATCH_ONLY),
    ('octave/private/write_image_file.m', 'link', BATCH_ONLY),
    ('octave/private/write_image_file.m', 'rename', BATCH_ONLY),
    ('octave/private/write_image_file.m', 'unlink', BATCH_ONLY),
    ('octave/private/write_image_file.m', 'lstat', BATCH_ONLY),
    ('octave/private/write_image_file.m', 'getpid', BATCH_ONLY),
    ('octave/private/prepare_outdir.m', 'getpid', BATCH_ONLY),
    ('octave/private/list_inputs.m', 'glob', BATCH_ONLY),
    ('octave/private/list_inputs.m', 'stat', BATCH_ONLY),
    ('octave/private/list_inputs.m', 'lstat', BATCH_ONLY),
    ('octave/private/list_inputs.m', 'S_ISDIR', BATCH_ONLY),
    ('octave/private/list_inputs.m', 'S_ISREG', BATCH_ONLY),
] + [('octave/private/read_image_file.m', name, BATCH_ONLY)
     for name in ('stat', 'S_ISDIR', 'S_ISREG', 'S_ISFIFO', 'S_ISSOCK', 'S_ISCHR', 'S_ISBLK')]
ASSIGNED = r'(^|[\s,;\[(])%s\s*(=(?!=)|\]\s*=(?!=)|,[^=\n]*\]\s*=(?!=))'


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
    """Names a file assigns or takes as parameters or outputs (of a
    function or an anonymous function): a variable called rows there is
    no use of Octave's rows."""
    names = set()
    for line in lines:
        code = split_line(line)[0]
        declared = ''
        m = re.match(r'\s*function\b([^(]*)(\(([^)]*)\))?', code)
        if m:
            outputs = m.group(1).split('=')[0] if '=' in m.group(1) else ''
            declared = outputs + ',' + (m.group(3) or '')
        declared += ',' + ','.join(re.findall(r'@\s*\(([^)]*)\)', code))
        for name in FUNCTION_NAMES:
            if re.search(ASSIGNED % name, code) or re.search(r'\b%s\b' % name, declared):
                names.add(name)
    return names


def findings(lines, functions=True):
    """(line number, form) of every Octave-only form in the lines of a
    file; the function table too when FUNCTIONS."""
    found = []
    in_block = False
    variables = local_names(lines) if functions else set(FUNCTION_NAMES)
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
        for name in FUNCTION_NAMES:
            if name not in variables and re.search(r'(?<![\w.])%s\b(?!\s*=(?!=))' % name, code):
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


def allowances(path):
    """The functions ALLOWED in the file at PATH."""
    where = path.replace(os.sep, '/')
    return {name for file, name, _ in ALLOWED if where == file or where.endswith('/' + file)}


def file_findings(path, lines, functions):
    """(line number, message) of the file's findings, its allowances taken
    out and every allowance it does not use added."""
    allowed = allowances(path) if functions else set()
    out = []
    used = set()
    for number, form in findings(lines, functions):
        if form in allowed:
            used.add(form)
        elif form in REPLACEMENT:
            out.append((number, form, '%s (MATLAB: %s)' % (form, REPLACEMENT[form])))
        else:
            out.append((number, form, form))
    for name in sorted(allowed - used):
        out.append((0, 'unused allowance', 'unused allowance: %s (remove it from ALLOWED)' % name))
    return out


def lint(paths, octave_only):
    count = 0
    for functions, group in ((True, paths), (False, octave_only)):
        for path in m_files(group):
            with open(path, encoding='utf-8') as f:
                lines = f.readlines()
            for number, _, message in file_findings(path, lines, functions):
                text = lines[number - 1].strip() if number else ''
                print('%s:%d: %s: %s' % (path, number, message, text))
                count += 1
    if count:
        print('%d Octave-only forms outside %%! blocks' % count)
    return 1 if count else 0


def self_test(table):
    """The fixture table: lines 'FORM<TAB>code' (a bad line that must be
    found as FORM, alone) and 'ok<TAB>code' (a line that must pass), with
    an optional third column: the file the code is in (for ALLOWED), or
    --octave-only (a command of bin/)."""
    failures = 0
    cases = 0
    with open(table, encoding='utf-8') as f:
        for row in f:
            if not row.strip() or row.startswith(';'):
                continue
            fields = row.rstrip('\n').split('\t')
            form, code = fields[0], fields[1]
            where = fields[2] if len(fields) > 2 else 'case.m'
            functions = where != '--octave-only'
            code = code.replace('\\n', '\n')
            got = {name for _, name, _ in file_findings(where, code.split('\n'), functions)}
            if form != 'unused allowance':
                # One line cannot use all of a file's allowances.
                got.discard('unused allowance')
            got = sorted(got)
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
    paths, octave_only = [], []
    args = argv[1:]
    while args:
        arg = args.pop(0)
        if arg == '--octave-only' and args:
            octave_only.append(args.pop(0))
        elif arg.startswith('-'):
            print(__doc__, file=sys.stderr)
            return 2
        else:
            paths.append(arg)
    if not paths and not octave_only:
        print(__doc__, file=sys.stderr)
        return 2
    return lint(paths, octave_only)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
