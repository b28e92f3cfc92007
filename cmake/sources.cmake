# SPDX-License-Identifier: BSD-3-Clause
# Reads sources.mk, the one list of the modules' sources and flags, into
# CMake variables of the same names: source paths become absolute, flags a
# list. A change to the file reconfigures the build.
set(tessmere_sources_file ${PROJECT_SOURCE_DIR}/sources.mk)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tessmere_sources_file})
file(STRINGS ${tessmere_sources_file} tessmere_source_lines REGEX "^TESSMERE_[A-Za-z0-9_]+ =")
foreach(line IN LISTS tessmere_source_lines)
  if(NOT line MATCHES "^(TESSMERE_[A-Za-z0-9_]+) = ?(.*)$")
    message(FATAL_ERROR "sources.mk: cannot read '${line}'")
  endif()
  set(name ${CMAKE_MATCH_1})
  separate_arguments(words UNIX_COMMAND "${CMAKE_MATCH_2}")
  if(name MATCHES "_SOURCES$|^TESSMERE_SOURCES_")
    list(TRANSFORM words PREPEND ${PROJECT_SOURCE_DIR}/)
  endif()
  set(${name} ${words})
endforeach()
set(tessmere_required_settings TESSMERE_MODULES TESSMERE_ENGINE_MODULES TESSMERE_PER_PIXEL_MODULES
    TESSMERE_KERNEL_SOURCES TESSMERE_ENGINE_SOURCES TESSMERE_GATEWAY_SOURCES TESSMERE_PER_PIXEL_DEFINES
    TESSMERE_FP_FLAGS TESSMERE_RELEASE_FLAGS TESSMERE_AVX2_FLAGS TESSMERE_DISPATCH_DEFINES)
foreach(module IN LISTS TESSMERE_MODULES)
  list(APPEND tessmere_required_settings TESSMERE_SOURCES_${module})
endforeach()
foreach(name IN LISTS tessmere_required_settings)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "sources.mk does not set ${name}")
  endif()
endforeach()
foreach(list_name IN ITEMS TESSMERE_ENGINE_MODULES TESSMERE_PER_PIXEL_MODULES)
  foreach(module IN LISTS ${list_name})
    if(NOT module IN_LIST TESSMERE_MODULES)
      message(FATAL_ERROR "sources.mk: ${list_name} names ${module}, which TESSMERE_MODULES does not")
    endif()
  endforeach()
endforeach()
# Definitions as CMake takes them, without -D.
list(TRANSFORM TESSMERE_PER_PIXEL_DEFINES REPLACE "^-D" "")
list(TRANSFORM TESSMERE_DISPATCH_DEFINES REPLACE "^-D" "")
