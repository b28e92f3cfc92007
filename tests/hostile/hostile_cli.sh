#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Hostile command lines for the batch command bin/tessmere-denoise:
# wrong counts, unknown options, options without or with bad values and
# unusable folders must end with status 2, a message naming the command
# and nothing written; file names with spaces, quotes, leading dashes and
# shell syntax are names, never commands, and their outputs appear under
# the same names.
#
#   hostile_cli.sh COMMAND MODULE_DIR
set -u
command=$1
export TESSMERE_MODULE_DIR=$2
name=$(basename "$command")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir in out
octave-cli --norc --no-history --quiet --no-window-system \
  --eval "imwrite(uint8(mod((1:16)' * (1:16), 251)), 'in/a.png')" || exit 1
touch not-a-folder
input_sum=$(sha256sum in/a.png)
calls=0
failed=0

fail() {
  echo "FAILED: $*"
  failed=$((failed + 1))
}

# A command line that must be refused: status 2, a message from the
# command, and no file written into out/.
refused() {
  calls=$((calls + 1))
  echo "case: refused: $*"
  "$command" "$@" >stdout.log 2>stderr.log
  local status=$?
  if [ $status -ne 2 ]; then
    fail "$*: status $status, expected 2"
  elif ! grep -q "^$name: " stderr.log; then
    fail "$*: no message from $name: $(head -c 300 stderr.log)"
  fi
  if [ -n "$(ls -A out)" ]; then
    fail "$*: wrote $(ls -A out | tr '\n' ' ')"
    rm -rf out/* out/.[!.]*
  fi
}

refused
refused in/a.png
refused in/a.png out extra
refused in/a.png out --no-such-option 1
refused in/a.png out --strength
refused in/a.png out --strength abc
refused in/a.png out --search-radius -3
refused in/a.png out --search-radius 2.5
refused in/a.png out --noise-level NaN
refused in/a.png out --noise-level Inf
refused in/a.png out --noise-level -- 5
refused in/a.png out --method bogus
refused in/a.png out --tile-size 0
refused in/a.png not-a-folder
refused in/a.png in
refused in in
refused in/missing-pattern-*.png out

# A file that cannot be read is reported by name, the others are done:
# status 1 and the name in the message.
calls=$((calls + 1))
echo "case: unreadable file"
cp not-a-folder in/broken.png
"$command" in out --quiet >stdout.log 2>stderr.log
status=$?
[ $status -eq 1 ] || fail "unreadable file: status $status, expected 1"
grep -q "broken.png" stderr.log || fail "unreadable file: not named: $(head -c 300 stderr.log)"
[ -f out/a.png ] || fail "unreadable file: the readable one was not done"
[ -e out/broken.png ] && fail "unreadable file: an output was written for it"
rm -f in/broken.png
rm -rf out/* out/.[!.]*

# Names that a shell would read as syntax are names.
for file in 'a b.png' "it's.png" 'q"uote.png' '$(touch injected).png' '`touch injected`.png' \
            'semi;colon.png' '-dash.png' '--strength.png'; do
  calls=$((calls + 1))
  echo "case: name $file"
  cp in/a.png "in/$file"
  "$command" --quiet -- "in/$file" out >stdout.log 2>stderr.log
  status=$?
  [ $status -eq 0 ] || fail "name $file: status $status: $(head -c 300 stderr.log)"
  [ -f "out/$file" ] || fail "name $file: no output under that name"
  find . -name injected | grep -q . && fail "name $file: its shell syntax was run"
  rm -f "in/$file"
  rm -rf out/* out/.[!.]*
done
# No call touched the input, nor wrote beside it.
[ "$(sha256sum in/a.png)" = "$input_sum" ] || fail "in/a.png changed"
[ "$(ls -A in)" = "a.png" ] || fail "files appeared beside the input: $(ls -A in | tr '\n' ' ')"
echo "$name: $calls hostile command lines, $failed failed"
[ $failed -eq 0 ]
