#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Checks that a module runs on any x86-64 processor until it has chosen its
# kernels: outside the AVX2 variant of the kernels (namespace tessmere::avx2)
# no function uses a VEX-encoded instruction, which the baseline lacks,
# while that variant does use 256-bit registers. A shared inline function
# taken from the AVX2 objects by the linker would fail the first check.
#
#   baseline_instructions.sh MODULE...
set -eu
status=0
for module in "$@"; do
  objdump -d -C --no-show-raw-insn "$module" | awk -v module="$module" '
    /^[0-9a-f]+ <.*>:$/ { name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name); next }
    /^ +[0-9a-f]+:\t/ {
      n = split($0, field, "\t"); insn = field[n]
      vex = insn ~ /^v[a-z]/ || insn ~ /%ymm/
      if (name ~ /tessmere::avx2::/) { if (insn ~ /%ymm/) wide++ }
      else if (vex) bad[name]++
    }
    END {
      failed = 0
      for (f in bad) { printf "%s: %d VEX instructions in %s\n", module, bad[f], f; failed = 1 }
      if (wide == 0) { printf "%s: no 256-bit instruction in tessmere::avx2\n", module; failed = 1 }
      exit failed
    }' || status=1
done
exit $status
