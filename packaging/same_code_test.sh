#!/bin/sh
# SPDX-License-Identifier: BSD-3-Clause
# Builds the package's src/ as `pkg install` would (make, with mkoctfile)
# in a scratch folder and checks that every engine object holds the same
# instructions as the build tree's: one set of sources and flags for both.
#
#   same_code_test.sh TARBALL SCRATCH TREE_BASELINE_DIR TREE_AVX2_DIR SOURCE...
# TREE_*_DIR hold the build tree's objects NAME.cpp.o; SOURCE are the engine
# sources' file names (the AVX2 directory is only read on x86).
set -eu
tarball=$1 scratch=$2 baseline=$3 avx2=$4
shift 4
rm -rf "$scratch"
mkdir -p "$scratch"
tar xzf "$tarball" -C "$scratch"
src=$(echo "$scratch"/*/src)
make -C "$src" -j 4 >"$scratch/make.log" 2>&1 || { cat "$scratch/make.log"; exit 1; }
code() { objdump -d --no-show-raw-insn "$1" | tail -n +4 | sed 's/^ *[0-9a-f]*://'; }
status=0
compare() {
  if [ ! -s "$1" ] || [ ! -s "$2" ] || [ "$(code "$1" | md5sum)" != "$(code "$2" | md5sum)" ]; then
    echo "the package's $(basename "$1") differs from the build tree's $2"
    status=1
  fi
}
for source in "$@"; do
  stem=${source%.cpp}
  compare "$src/$stem.o" "$baseline/$source.o"
  if [ -d "$avx2" ]; then compare "$src/$stem.avx2.o" "$avx2/$source.o"; fi
done
rm -rf "$scratch"
exit $status
