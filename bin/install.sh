#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# What `make install` runs: install.sh PREFIX TARBALL installs the Octave
# package TARBALL (pkg install compiles its modules) into
# PREFIX/share/tessmere/packages, with its own package list
# PREFIX/share/tessmere/octave_packages, and the commands tessmere-denoise,
# tessmere-fill and tessmere-upsample into PREFIX/bin (links to their files
# in PREFIX/share/tessmere, which load the package from that list), so they
# run from any folder. Paths reach Octave through the environment, never
# inside a command string.
set -eu
if [ $# -ne 2 ] || [ ! -f "$2" ]; then
  echo "usage: install.sh PREFIX TARBALL" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
prefix=$(cd "$1" && pwd)
share=$prefix/share/tessmere
version=$(basename "$2" .tar.gz)
version=${version#tessmere-}
mkdir -p "$prefix/bin" "$share"
TESSMERE_INSTALL_SHARE=$share TESSMERE_INSTALL_LIB=$prefix/lib/tessmere/packages \
TESSMERE_INSTALL_TARBALL=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") \
  "${OCTAVE_CLI:-octave-cli}" --norc --no-history --quiet --no-window-system --eval '
    share = getenv ("TESSMERE_INSTALL_SHARE");
    pkg ("prefix", fullfile (share, "packages"), getenv ("TESSMERE_INSTALL_LIB"));
    pkg ("local_list", fullfile (share, "octave_packages"));
    pkg ("install", "-local", getenv ("TESSMERE_INSTALL_TARBALL"));'
for file in tessmere_cli.m tessmere_run.sh tessmere-denoise tessmere-fill tessmere-upsample; do
  install -m "$([ -x "$here/$file" ] && echo 755 || echo 644)" "$here/$file" "$share/$file"
done
echo "$version" > "$share/VERSION"
for command in tessmere-denoise tessmere-fill tessmere-upsample; do
  ln -sfn "../share/tessmere/$command" "$prefix/bin/$command"
done
echo "installed tessmere $version: the commands in $prefix/bin, the Octave package in $share"
