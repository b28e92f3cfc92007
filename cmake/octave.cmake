# SPDX-License-Identifier: BSD-3-Clause
# The one command line by which the build runs Octave: octave-cli (in a
# sanitized build the wrapper that preloads the sanitizer runtime, see
# sanitizers.cmake) without the user's startup files, history or windows.
# TESSMERE_OCTAVE is the list to put after COMMAND; build/tessmere-octave
# runs the same for the Makefile and for scripts.
find_program(OCTAVE_CLI octave-cli REQUIRED)
set(TESSMERE_OCTAVE_FLAGS --norc --no-history --quiet --no-window-system)
set(TESSMERE_OCTAVE ${OCTAVE_CLI} ${TESSMERE_OCTAVE_FLAGS})
list(JOIN TESSMERE_OCTAVE_FLAGS " " flags)
file(WRITE ${CMAKE_BINARY_DIR}/tessmere-octave
  "#!/bin/sh\n"
  "# Octave as the build runs it (cmake/octave.cmake).\n"
  "exec ${OCTAVE_CLI} ${flags} \"$@\"\n")
file(CHMOD ${CMAKE_BINARY_DIR}/tessmere-octave PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
