# SPDX-License-Identifier: BSD-3-Clause
# Optional MATLAB build of the four modules (-DTESSMERE_BUILD_MATLAB=ON), next to
# the Octave ones in build/mex. gateway/build_matlab.m does the same from
# within MATLAB.
find_package(Matlab REQUIRED COMPONENTS MX_LIBRARY)
set(tessmere_gateway_sources ${TESSMERE_MODULE_SOURCES} ${TESSMERE_GATEWAY_SOURCES})
# Ctrl-C comes from MATLAB's libut, beside libmx; without it the modules
# run every call to its end.
get_filename_component(matlab_library_dir "${Matlab_MX_LIBRARY}" DIRECTORY)
find_library(MATLAB_UT_LIBRARY NAMES ut libut PATHS ${matlab_library_dir} NO_DEFAULT_PATH)
set(matlab_interrupt_library)
if(MATLAB_UT_LIBRARY)
  set(matlab_interrupt_library ${MATLAB_UT_LIBRARY})
endif()
foreach(module IN ITEMS tessmere tessmere1)
  matlab_add_mex(NAME ${module}_matlab MODULE R2017b OUTPUT_NAME ${module}
                 SRC ${tessmere_gateway_sources} LINK_TO tessmere_engine ${matlab_interrupt_library})
  set_target_properties(${module}_matlab PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/mex)
  if(MATLAB_UT_LIBRARY)
    list(TRANSFORM TESSMERE_MATLAB_DEFINES REPLACE "^-D" "" OUTPUT_VARIABLE interrupt_definitions)
    target_compile_definitions(${module}_matlab PRIVATE ${interrupt_definitions})
  endif()
endforeach()
target_compile_definitions(tessmere1_matlab PRIVATE ${TESSMERE_PER_PIXEL_DEFINES})
matlab_add_mex(NAME tessmere_features_matlab MODULE R2017b OUTPUT_NAME tessmere_features
               SRC ${TESSMERE_FEATURES_SOURCES} ${TESSMERE_GATEWAY_SOURCES}
               LINK_TO tessmere_engine ${matlab_interrupt_library})
set_target_properties(tessmere_features_matlab PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/mex)
if(MATLAB_UT_LIBRARY)
  target_compile_definitions(tessmere_features_matlab PRIVATE ${interrupt_definitions})
endif()
matlab_add_mex(NAME tessmere_blas_threads_matlab MODULE R2017b OUTPUT_NAME tessmere_blas_threads
               SRC ${TESSMERE_BLAS_THREADS_SOURCES} LINK_TO ${CMAKE_DL_LIBS})
set_target_properties(tessmere_blas_threads_matlab PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/mex)
matlab_add_mex(NAME tessmere_interrupts_matlab MODULE R2017b OUTPUT_NAME tessmere_interrupts
               SRC ${TESSMERE_INTERRUPTS_SOURCES})
set_target_properties(tessmere_interrupts_matlab PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/mex)
matlab_add_mex(NAME tessmere_laplacian_matlab MODULE R2017b OUTPUT_NAME tessmere_laplacian
               SRC ${TESSMERE_LAPLACIAN_SOURCES})
set_target_properties(tessmere_laplacian_matlab PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/mex)
