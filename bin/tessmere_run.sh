# SPDX-License-Identifier: BSD-3-Clause
# Sourced by the commands in bin/: run_octave ARGS... runs Octave on ARGS
# and exits with its status, or with 128 + the signal's number when SIGINT,
# SIGTERM or SIGHUP stopped it. Octave itself exits with 1 on any of them,
# so the command passes each signal on and remembers which it was. Octave
# runs in a process group of its own (job control on), so a Ctrl-C at the
# terminal reaches it once, from here, and not twice.
run_octave() {
  set -m
  "${OCTAVE_CLI:-octave-cli}" --norc --no-history --quiet --no-window-system "$@" </dev/null &
  local child=$!
  caught=
  trap 'caught=2; kill -INT "$child" 2>/dev/null' INT
  trap 'caught=15; kill -TERM "$child" 2>/dev/null' TERM
  trap 'caught=1; kill -HUP "$child" 2>/dev/null' HUP
  local status=0
  while kill -0 "$child" 2>/dev/null; do
    wait "$child"
    status=$?
  done
  if [ -n "$caught" ]; then
    exit $((128 + caught))
  fi
  exit "$status"
}
