# SPDX-License-Identifier: BSD-3-Clause
# Sourced by the commands in bin/: tessmere_command JOB ARGS... runs the
# job's batch on ARGS in Octave (tessmere_cli.m beside this file) and exits
# with its status, or with 128 + the signal's number when SIGINT, SIGTERM
# or SIGHUP stopped it.
#
# The modules come from TESSMERE_MODULE_DIR when set; else, installed by
# `make install`, from the package list beside this file; else from the
# source tree's build/mex; else from the Octave package the user installed.
#
# Octave itself exits with 1 on any of the three signals, so the command
# passes each signal on and remembers which it was. Octave runs in a
# process group of its own (job control on), so a Ctrl-C at the terminal
# reaches it once, from here. (A command started in the background of a
# script without job control inherits SIGINT ignored, and an ignored signal
# cannot be trapped: it then passes no SIGINT on; SIGTERM and SIGHUP still
# work.) Its standard output goes to standard error
# (the lines per file and the progress line are messages, not data);
# --help and --version write to file descriptor 3, the standard output.
# Arguments reach Octave as its argv, never inside a command string, so any
# file name works.
tessmere_command() {
  local job=$1
  shift
  local here
  here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
  export TESSMERE_CLI_MODULES=${TESSMERE_MODULE_DIR:-}
  export TESSMERE_CLI_PACKAGES=
  if [ -z "$TESSMERE_CLI_MODULES" ]; then
    if [ -f "$here/octave_packages" ]; then
      TESSMERE_CLI_PACKAGES=$here/octave_packages
    elif [ -d "$here/../build/mex" ]; then
      TESSMERE_CLI_MODULES=$here/../build/mex
    fi
  fi
  if [ -f "$here/VERSION" ]; then
    TESSMERE_CLI_VERSION=$(cat "$here/VERSION")
  else
    TESSMERE_CLI_VERSION=$(sed -n 's/^project(tessmere VERSION \([0-9.]*\).*/\1/p' "$here/../CMakeLists.txt" 2>/dev/null)
  fi
  export TESSMERE_CLI_VERSION
  export TESSMERE_CLI_TTY=0
  [ -t 2 ] && TESSMERE_CLI_TTY=1
  set -m
  "${OCTAVE_CLI:-octave-cli}" --norc --no-history --quiet --no-window-system \
    "$here/tessmere_cli.m" "$job" -- "$@" </dev/null 3>&1 1>&2 &
  local child=$!
  local caught=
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
