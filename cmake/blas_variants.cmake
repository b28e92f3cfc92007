# SPDX-License-Identifier: BSD-3-Clause
# The tests whose results must not depend on the BLAS run once under the
# system BLAS and once more under each BLAS Debian ships that is installed
# here and is not the system BLAS already, picked for that one process
# through LD_LIBRARY_PATH (the folders Debian's alternatives point at).
# Each variant first checks that Octave did load the BLAS it was meant to,
# so a variant never passes by running the system BLAS again.
#
# One entry per BLAS: test suffix | LD_LIBRARY_PATH | text of version('-blas').
set(tessmere_multiarch_lib /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
get_filename_component(tessmere_system_blas ${tessmere_multiarch_lib}/libblas.so.3 REALPATH)
set(TESSMERE_BLAS_VARIANTS)
foreach(candidate IN ITEMS
    "reference_blas|blas|lapack|reference BLAS"
    "openblas|openblas-pthread|openblas-pthread|OpenBLAS")
  string(REPLACE "|" ";" candidate "${candidate}")
  list(GET candidate 0 suffix)
  list(GET candidate 1 blas_dir)
  list(GET candidate 2 lapack_dir)
  list(GET candidate 3 marker)
  set(blas ${tessmere_multiarch_lib}/${blas_dir}/libblas.so.3)
  if(EXISTS ${blas} AND EXISTS ${tessmere_multiarch_lib}/${lapack_dir}/liblapack.so.3)
    get_filename_component(blas ${blas} REALPATH)
    if(NOT blas STREQUAL tessmere_system_blas)
      list(APPEND TESSMERE_BLAS_VARIANTS
        "${suffix}|${tessmere_multiarch_lib}/${blas_dir}:${tessmere_multiarch_lib}/${lapack_dir}|${marker}")
    endif()
  endif()
endforeach()

# tessmere_add_blas_variants(<test name> <Octave code>) adds
# <test name>.<suffix> running `octave --eval <code>` under every BLAS above.
# A sanitized build has none: which BLAS runs changes no memory access of
# the modules, and the plain build runs the variants already.
function(tessmere_add_blas_variants name code)
  if(TESSMERE_SANITIZE)
    return()
  endif()
  foreach(variant IN LISTS TESSMERE_BLAS_VARIANTS)
    string(REPLACE "|" ";" variant "${variant}")
    list(GET variant 0 suffix)
    list(GET variant 1 path)
    list(GET variant 2 marker)
    set(check "if isempty (strfind (version ('-blas'), '${marker}')), error ('this test needs ${marker}; Octave loaded %s', version ('-blas')); end;")
    add_test(NAME ${name}.${suffix} COMMAND ${TESSMERE_OCTAVE} --eval "${check} ${code}")
    set_tests_properties(${name}.${suffix} PROPERTIES
      TIMEOUT 600 LABELS "octave;blas" ENVIRONMENT "LD_LIBRARY_PATH=${path}")
  endforeach()
endfunction()
