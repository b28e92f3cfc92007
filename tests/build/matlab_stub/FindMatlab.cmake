# SPDX-License-Identifier: BSD-3-Clause
# A stand-in for CMake's FindMatlab on a machine without MATLAB: each
# matlab_add_mex becomes a plain module target, and at the end of the
# configure step every such target's output name, sources, links and
# definitions are written to matlab_modules.txt in the build folder, one
# "key: values" line each, for tests/build/matlab_cmake_check.py.
set(Matlab_FOUND TRUE)
set(Matlab_MX_LIBRARY ${CMAKE_BINARY_DIR}/stub/libmx.so)
set_property(GLOBAL PROPERTY tessmere_stub_targets "")
function(matlab_add_mex)
  cmake_parse_arguments(arg "MODULE" "NAME;OUTPUT_NAME" "SRC;LINK_TO" ${ARGN})
  add_library(${arg_NAME} MODULE ${arg_SRC})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LINK_TO})
  set_target_properties(${arg_NAME} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME} EXCLUDE_FROM_ALL ON)
  set_property(GLOBAL APPEND PROPERTY tessmere_stub_targets ${arg_NAME})
endfunction()
function(tessmere_stub_report)
  get_property(targets GLOBAL PROPERTY tessmere_stub_targets)
  set(report ${CMAKE_BINARY_DIR}/matlab_modules.txt)
  file(WRITE ${report} "")
  foreach(target IN LISTS targets)
    foreach(property IN ITEMS OUTPUT_NAME SOURCES LINK_LIBRARIES COMPILE_DEFINITIONS)
      get_target_property(values ${target} ${property})
      if(NOT values)
        set(values "")
      endif()
      string(REPLACE ";" " " values "${values}")
      file(APPEND ${report} "${target} ${property}: ${values}\n")
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tessmere_stub_report)
