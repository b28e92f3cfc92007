#!/usr/bin/python3
# SPDX-License-Identifier: BSD-3-Clause
"""The optional MATLAB build (gateway/matlab.cmake), configured with a
stand-in for FindMatlab: it must make every module sources.mk lists, from
that module's own sources, with the engine and the shared gateway sources
for the engine's modules only, and the per-pixel definitions for the
per-pixel modules only.

Usage: matlab_cmake_check.py SOURCE_DIR SCRATCH_DIR"""
import os
import re
import shutil
import subprocess
import sys


def settings(path):
    out = {}
    for line in open(path):
        m = re.match(r'^(TESSMERE_[A-Za-z0-9_]+) = ?(.*)$', line.rstrip('\n'))
        if m:
            out[m.group(1)] = m.group(2).split()
    return out


def report(path):
    out = {}
    for line in open(path):
        m = re.match(r'^(\S+) (\S+): ?(.*)$', line.rstrip('\n'))
        out.setdefault(m.group(1), {})[m.group(2)] = m.group(3).split()
    return out


def main(source, scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    stub = os.path.join(source, 'tests', 'build', 'matlab_stub')
    subprocess.run(['cmake', '-S', source, '-B', scratch, '-DTESSMERE_BUILD_MATLAB=ON',
                    '-DTESSMERE_BUILD_OCTAVE=OFF', '-DTESSMERE_BUILD_TESTS=OFF',
                    '-DTESSMERE_BUILD_BENCH=OFF', '-DCMAKE_MODULE_PATH=' + stub],
                   check=True, stdout=subprocess.DEVNULL)
    s = settings(os.path.join(source, 'sources.mk'))
    got = report(os.path.join(scratch, 'matlab_modules.txt'))
    failures = []
    names = [got[t]['OUTPUT_NAME'][0] for t in got]
    if names != s['TESSMERE_MODULES']:
        failures.append('modules %s, sources.mk lists %s' % (names, s['TESSMERE_MODULES']))
    gateway = {os.path.join(source, f) for f in s['TESSMERE_GATEWAY_SOURCES']}
    per_pixel = {d[2:] for d in s['TESSMERE_PER_PIXEL_DEFINES']}
    for target, props in got.items():
        module = props['OUTPUT_NAME'][0]
        sources = set(props['SOURCES'])
        own = {os.path.join(source, f) for f in s.get('TESSMERE_SOURCES_' + module, [])}
        engine = module in s['TESSMERE_ENGINE_MODULES']
        if not own or not own <= sources:
            failures.append('%s lacks its own sources %s' % (module, sorted(own - sources)))
        if sources - own - gateway:
            failures.append('%s compiles %s' % (module, sorted(sources - own - gateway)))
        if (gateway <= sources) != engine or ('tessmere_engine' in props['LINK_LIBRARIES']) != engine:
            failures.append('%s: engine and gateway sources %s' % (module, 'missing' if engine else 'linked'))
        defines = set(props['COMPILE_DEFINITIONS'])
        if (per_pixel <= defines) != (module in s['TESSMERE_PER_PIXEL_MODULES']):
            failures.append('%s: per-pixel definitions %s' % (module, sorted(defines)))
    for f in failures:
        print('FAIL: ' + f)
    print('%d modules checked, %d failures' % (len(got), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
