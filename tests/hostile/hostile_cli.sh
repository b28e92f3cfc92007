#!/bin/bash
# SPDX-License-Identifier: BSD-3-Clause
# Hostile command lines for a command of bin/ (tessmere-denoise,
# tessmere-fill, tessmere-upsample): wrong counts, unknown options, every
# option of the command's own table (read from its --help, which the table
# writes) without a value, with a value that is no number or with one a
# switch does not take, and unusable folders must end with status 2, a
# message naming the command and nothing written; file names with spaces,
# quotes, leading dashes and shell syntax are names, never commands, and
# their outputs appear under the same names.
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
octave-cli --norc --no-history --quiet --no-window-system --eval "
  imwrite(uint8(mod((1:16)' * (1:16), 251)), 'in/a.png');
  imwrite(uint8(255 * (mod((1:16)' + (1:16), 7) == 0)), 'mask.png');
  imwrite(uint8(mod((1:4)' * (1:4), 251)), 'low.png');" || exit 1
# The arguments before OUT: the image, and the mask or the guide.
case $name in
  tessmere-fill) first=in/a.png; rest=(mask.png) ;;
  tessmere-upsample) first=low.png; rest=(in/a.png) ;;
  *) first=in/a.png; rest=() ;;
esac
touch not-a-folder
input_sum=$(sha256sum in/a.png mask.png low.png)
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

# The options, from --help: "  --name VALUE  text" or "  --name  text".
"$command" --help >help.txt 2>help.err
[ $? -eq 0 ] || fail "--help: status not 0: $(head -c 300 help.err)"
grep -q '^Usage: ' help.txt || fail "--help: no usage line on standard output"
grep -q '^Exit status: 0 ' help.txt || fail "--help: the exit codes are not documented"
"$command" --version >version.txt 2>&1 && grep -q "^$name [0-9]" version.txt || fail "--version: $(head -c 200 version.txt)"
valued=$(sed -n 's/^  --\([a-z][a-z-]*\) [A-Z]\+ .*/\1/p' help.txt)
switches=$(sed -n 's/^  --\([a-z][a-z-]*\)  .*/\1/p' help.txt | grep -v -x -e help -e version)
[ -n "$valued" ] && [ -n "$switches" ] || fail "--help lists no options"
# Each option once with a value that is no number (an empty one for the
# method's name); the other faults once each, on the table's first option.
for option in $valued; do
  if [ "$option" = method ]; then
    refused "$first" "${rest[@]}" out --method ''
  else
    refused "$first" "${rest[@]}" out --"$option" abc
  fi
done
one=$(echo "$valued" | head -1)
refused "$first" "${rest[@]}" out --"$one"
refused "$first" "${rest[@]}" out --"$one="
refused "$first" "${rest[@]}" out --"$one" NaN
refused "$first" "${rest[@]}" out --threads 0
for option in $switches; do
  refused "$first" "${rest[@]}" out --"$option=1"
done

refused
refused "$first"
[ ${#rest[@]} -gt 0 ] && refused "$first" "${rest[@]}" out extra
refused "$first" "${rest[@]}" out --no-such-option 1
refused "$first" "${rest[@]}" out -x
refused "$first" "${rest[@]}" out --search-radius -3
refused "$first" "${rest[@]}" out --search-radius 2.5
refused "$first" "${rest[@]}" out --method bogus
refused "$first" "${rest[@]}" not-a-folder
refused "$first" "${rest[@]}" "$(dirname "$first")"
refused "$first" "${rest[@]}" "$first"
refused in/missing-pattern-*.png "${rest[@]}" out
if [ "$name" = tessmere-denoise ]; then
  refused in/a.png out --noise-level Inf
  refused in/a.png out --tile-size 0
  refused in in
fi

# A file that cannot be read is reported by name, the others are done:
# status 1 and the name in the message.
if [ "$name" = tessmere-denoise ]; then
  calls=$((calls + 1))
  echo "case: unreadable file"
  cp not-a-folder in/broken.png
  "$command" in out --quiet >stdout.log 2>stderr.log
  status=$?
  [ $status -eq 1 ] || fail "unreadable file: status $status, expected 1"
  grep -q "broken.png: not a readable image" stderr.log || fail "unreadable file: not named: $(head -c 300 stderr.log)"
  [ -f out/a.png ] || fail "unreadable file: the readable one was not done"
  [ -e out/broken.png ] && fail "unreadable file: an output was written for it"
  rm -f in/broken.png
  rm -rf out/* out/.[!.]*
fi

# Names that a shell would read as syntax are names.
for file in 'a b.png' "it's.png" 'q"uote.png' '$(touch injected).png' '`touch injected`.png' \
            'semi;colon.png' '-dash.png' '--strength.png'; do
  calls=$((calls + 1))
  echo "case: name $file"
  cp "$first" "in/$file"
  "$command" --quiet -- "in/$file" "${rest[@]}" out >stdout.log 2>stderr.log
  status=$?
  [ $status -eq 0 ] || fail "name $file: status $status: $(head -c 300 stderr.log)"
  [ -f "out/$file" ] || fail "name $file: no output under that name"
  find . -name injected | grep -q . && fail "name $file: its shell syntax was run"
  rm -f "in/$file"
  rm -rf out/* out/.[!.]*
done
# No call touched the inputs, nor wrote beside them.
[ "$(sha256sum in/a.png mask.png low.png)" = "$input_sum" ] || fail "an input changed"
[ "$(ls -A in)" = "a.png" ] || fail "files appeared beside the input: $(ls -A in | tr '\n' ' ')"
echo "$name: $calls hostile command lines, $failed failed"
[ $failed -eq 0 ]
