#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs the Debian packages the build and the tests need, when missing.
# Needs root (or sudo) for apt-get; says what is missing otherwise.
set -euo pipefail

# Octave as `apt-get install octave` brings it: libopenblas0 is the BLAS the
# octave package recommends, which the alternatives system then makes the
# system BLAS. The reference BLAS and LAPACK stay installed beside it, for
# the tests that run again under them (cmake/blas_variants.cmake).
packages=(g++ make cmake libgtest-dev libbenchmark-dev octave liboctave-dev libopenblas0
          libblas3 liblapack3 valgrind parallel "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "install-deps: missing packages ${missing[*]}; run as root or install them" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
