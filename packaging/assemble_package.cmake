# SPDX-License-Identifier: BSD-3-Clause
# Copies the files named in MANIFEST (lines "destination|source") into
# STAGE_PARENT/NAME and packs that folder as TARBALL.
file(REMOVE_RECURSE ${STAGE_PARENT})
file(STRINGS ${MANIFEST} lines)
foreach(line IN LISTS lines)
  string(FIND "${line}" "|" bar)
  string(SUBSTRING "${line}" 0 ${bar} destination)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${line}" ${from} -1 source)
  get_filename_component(folder ${STAGE_PARENT}/${NAME}/${destination} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  configure_file(${source} ${STAGE_PARENT}/${NAME}/${destination} COPYONLY)
endforeach()
file(REMOVE ${TARBALL})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${TARBALL} ${NAME}
                WORKING_DIRECTORY ${STAGE_PARENT}
                COMMAND_ERROR_IS_FATAL ANY)
