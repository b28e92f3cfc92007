# SPDX-License-Identifier: BSD-3-Clause
# Optional MATLAB build of both modules (-DTESSMERE_BUILD_MATLAB=ON), next to
# the Octave ones in build/mex. gateway/build_matlab.m does the same from
# within MATLAB.
find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY)
set(tessmere_gateway_sources ${TESSMERE_MODULE_SOURCES} ${TESSMERE_GATEWAY_SOURCES})
foreach(module IN ITEMS tessmere tessmere1)
  matlab_add_mex(NAME ${module}_matlab MODULE R2017b OUTPUT_NAME ${module}
                 SRC ${tessmere_gateway_sources} LINK_TO tessmere_engine)
  set_target_properties(${module}_matlab PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/mex)
endforeach()
target_compile_definitions(tessmere1_matlab PRIVATE ${TESSMERE_PER_PIXEL_DEFINES})
