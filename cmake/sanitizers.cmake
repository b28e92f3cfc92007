# SPDX-License-Identifier: BSD-3-Clause
# Memory-safety builds.
#
# TESSMERE_SANITIZE: every target is compiled and linked with
# AddressSanitizer and UndefinedBehaviorSanitizer; any report ends the
# program with a failure (no recovery), so the test that triggered it fails.
#
# TESSMERE_BUILD_FUZZ: the libFuzzer targets in fuzz/. Needs clang; turns the
# sanitizers on and instruments all code for coverage, so the fuzzer is
# guided through the engine and not only through the target itself.
option(TESSMERE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TESSMERE_BUILD_FUZZ "Build the libFuzzer targets (clang only; implies TESSMERE_SANITIZE)" OFF)

if(TESSMERE_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TESSMERE_BUILD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  set(TESSMERE_SANITIZE ON CACHE BOOL "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(TESSMERE_SANITIZE)
  set(TESSMERE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${TESSMERE_SANITIZER_FLAGS} -fno-omit-frame-pointer -g)
  add_link_options(${TESSMERE_SANITIZER_FLAGS})
endif()

# Octave itself is not built with the sanitizers, so the modules find the
# AddressSanitizer runtime only when it is loaded before everything else:
# the host tests of a sanitized build run Octave through a wrapper that
# preloads it. Octave's own exit leaks are not the modules' concern.
if(TESSMERE_SANITIZE AND TESSMERE_BUILD_OCTAVE)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(asan_runtime_name libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so)
    add_link_options(-shared-libasan)
  else()
    set(asan_runtime_name libasan.so)
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${asan_runtime_name}
                  OUTPUT_VARIABLE TESSMERE_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${TESSMERE_ASAN_RUNTIME}")
    message(FATAL_ERROR "AddressSanitizer runtime ${asan_runtime_name} not found")
  endif()
  find_program(TESSMERE_PLAIN_OCTAVE_CLI octave-cli REQUIRED)
  set(wrapper ${CMAKE_BINARY_DIR}/octave-cli-asan)
  file(WRITE ${wrapper}
    "#!/bin/sh\n"
    "# octave-cli with the AddressSanitizer runtime preloaded, for modules built with it.\n"
    "LD_PRELOAD=${TESSMERE_ASAN_RUNTIME}\${LD_PRELOAD:+:\$LD_PRELOAD}\n"
    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:\${ASAN_OPTIONS:-}\n"
    "UBSAN_OPTIONS=print_stacktrace=1:\${UBSAN_OPTIONS:-}\n"
    "export LD_PRELOAD ASAN_OPTIONS UBSAN_OPTIONS\n"
    "exec ${TESSMERE_PLAIN_OCTAVE_CLI} \"$@\"\n")
  file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  set(OCTAVE_CLI ${wrapper} CACHE FILEPATH "octave-cli, preloading AddressSanitizer" FORCE)
endif()
