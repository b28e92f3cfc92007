# SPDX-License-Identifier: BSD-3-Clause
# Optional MATLAB build of every module of sources.mk
# (-DTESSMERE_BUILD_MATLAB=ON), next to the Octave ones in build/mex.
# gateway/build_matlab.m does the same from within MATLAB.
find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY)
# Ctrl-C comes from MATLAB's libut, beside libmx; without it the modules
# run every call to its end.
get_filename_component(matlab_library_dir "${Matlab_MX_LIBRARY}" DIRECTORY)
find_library(MATLAB_UT_LIBRARY NAMES ut libut PATHS ${matlab_library_dir} NO_DEFAULT_PATH)
set(matlab_interrupt_library)
set(matlab_interrupt_definitions)
if(MATLAB_UT_LIBRARY)
  set(matlab_interrupt_library ${MATLAB_UT_LIBRARY})
  list(TRANSFORM TESSMERE_MATLAB_DEFINES REPLACE "^-D" "" OUTPUT_VARIABLE matlab_interrupt_definitions)
endif()
# The engine's modules compile the shared gateway sources themselves, with
# MATLAB's Ctrl-C; tessmere_interrupts has nothing to hold under MATLAB.
foreach(module IN LISTS TESSMERE_MODULES)
  set(module_sources ${TESSMERE_SOURCES_${module}})
  set(module_libraries)
  if(UNIX)
    set(module_libraries ${TESSMERE_LIBRARIES_${module}})
  endif()
  set(module_definitions)
  if(module IN_LIST TESSMERE_ENGINE_MODULES)
    list(APPEND module_sources ${TESSMERE_GATEWAY_SOURCES})
    list(APPEND module_libraries tessmere_engine ${matlab_interrupt_library})
    set(module_definitions ${matlab_interrupt_definitions})
  endif()
  if(module IN_LIST TESSMERE_PER_PIXEL_MODULES)
    list(APPEND module_definitions ${TESSMERE_PER_PIXEL_DEFINES})
  endif()
  matlab_add_mex(NAME ${module}_matlab MODULE R2017b OUTPUT_NAME ${module}
                 SRC ${module_sources} LINK_TO ${module_libraries})
  target_compile_definitions(${module}_matlab PRIVATE ${module_definitions})
  set_target_properties(${module}_matlab PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/mex)
endforeach()
