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
