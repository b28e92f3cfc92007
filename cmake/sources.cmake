# SPDX-License-Identifier: BSD-3-Clause
# Reads sources.mk, the one list of the modules' sources and flags, into
# CMake variables of the same names: source paths become absolute, flags a
# list. A change to the file reconfigures the build.
set(tessmere_sources_file ${PROJECT_SOURCE_DIR}/sources.mk)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tessmere_sources_file})
file(STRINGS ${tessmere_sources_file} tessmere_source_lines REGEX "^TESSMERE_[A-Z0-9_]+ =")
foreach(line IN LISTS tessmere_source_lines)
  if(NOT line MATCHES "^(TESSMERE_[A-Z0-9_]+) = ?(.*)$")
    message(FATAL_ERROR "sources.mk: cannot read '${line}'")
  endif()
  set(name ${CMAKE_MATCH_1})
  separate_arguments(words UNIX_COMMAND "${CMAKE_MATCH_2}")
  if(name MATCHES "_SOURCES$")
    list(TRANSFORM words PREPEND ${PROJECT_SOURCE_DIR}/)
  endif()
  set(${name} ${words})
endforeach()
foreach(name IN ITEMS TESSMERE_MODULES TESSMERE_KERNEL_SOURCES TESSMERE_ENGINE_SOURCES TESSMERE_GATEWAY_SOURCES
                      TESSMERE_MODULE_SOURCES TESSMERE_FEATURES_SOURCES TESSMERE_DENOISE_CORE_SOURCES TESSMERE_DENOISE_WIENER_SOURCES TESSMERE_BLAS_THREADS_SOURCES TESSMERE_INTERRUPTS_SOURCES TESSMERE_LAPLACIAN_SOURCES
                      TESSMERE_BLAS_THREADS_LIBRARIES TESSMERE_PER_PIXEL_DEFINES TESSMERE_FP_FLAGS
                      TESSMERE_RELEASE_FLAGS TESSMERE_AVX2_FLAGS TESSMERE_DISPATCH_DEFINES)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "sources.mk does not set ${name}")
  endif()
endforeach()
# Definitions as CMake takes them, without -D.
list(TRANSFORM TESSMERE_PER_PIXEL_DEFINES REPLACE "^-D" "")
list(TRANSFORM TESSMERE_DISPATCH_DEFINES REPLACE "^-D" "")
