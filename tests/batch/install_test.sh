#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# `make install` as a user runs it: bin/install.sh into a scratch PREFIX
# (with a scratch HOME, so no real package list is touched), then the
# three commands from PREFIX/bin, started in a folder far from the source
# tree with no module folder given, must load the installed package and
# write the same files as the source tree's commands.
# Usage: install_test.sh TARBALL MODULE_DIR OCTAVE_CLI (the Octave the
# build's tests run, which the source tree's commands use with its modules)
set -u
tarball=$1
modules=$2
octave=$3
here=$(cd "$(dirname "$0")" && pwd)
bin=$here/../../bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
export HOME=$work/home
mkdir -p "$HOME" "$work/elsewhere"
OMP_NUM_THREADS=4 "$bin/install.sh" "$work/prefix" "$tarball" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: install.sh failed"; exit 1; }
for command in tessmere-denoise tessmere-fill tessmere-upsample; do
  [ -x "$work/prefix/bin/$command" ] || fail "$command is not installed in PREFIX/bin"
done
cd "$work/elsewhere" || exit 1
octave-cli --norc --no-history --quiet --no-window-system --eval "
  [r, q] = ndgrid(1:40);
  I = uint8(128 + 50 * sin(r / 4) .* cos(q / 5));
  imwrite(I, 'a.png'); imwrite(uint8(255 * ((r - 20) .^ 2 + (q - 20) .^ 2 < 20)), 'm.png');
  imwrite(I(2:4:end, 2:4:end), 'low.png');" >/dev/null 2>&1
installed() { env -u TESSMERE_MODULE_DIR PATH="$work/prefix/bin:$PATH" "$@"; }
tree() { OCTAVE_CLI=$octave TESSMERE_MODULE_DIR=$modules "$bin/$@"; }
for run in "tessmere-denoise --noise-level 5 a.png" "tessmere-fill a.png m.png" "tessmere-upsample low.png a.png"; do
  set -- $run
  command=$1
  shift
  installed "$command" --quiet "$@" "installed-$command.png" || fail "installed $command failed"
  tree "$command" --quiet "$@" "tree-$command.png" || fail "the source tree's $command failed"
  cmp -s "installed-$command.png" "tree-$command.png" || fail "installed $command wrote another file"
done
installed tessmere-denoise --version | grep -q "^tessmere-denoise $(basename "$tarball" .tar.gz | sed 's/^tessmere-//')\$" ||
  fail "the installed --version is not the package's"
[ -z "$(ls -A "$work/elsewhere" | grep -v -e '\.png$')" ] || fail "files left in the folder: $(ls -A)"
[ $status -eq 0 ] && echo "make install: the commands run from any folder"
exit $status
