# TESSEL_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer for everything this build
# compiles (the libraries, the tools, the server stand-in and the tests): the "tests" preset,
# build-asan/, where scripts/test-suite.sh runs every test under both.
#
# UBSan's `function` check is left out: Clang 14 cannot assemble our coroutine frames with it
# ("Cannot represent a difference across sections"). Every other UBSan report aborts the test
# (-fno-sanitize-recover) so that ctest sees it as a failure rather than a line in a log.
option(TESSEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (Clang)" OFF)

if(TESSEL_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TESSEL_SANITIZE needs Clang (configure with CC=clang CXX=clang++)")
  endif()
  set(TESSEL_SANITIZE_FLAGS
    -fsanitize=address,undefined
    -fno-sanitize=function
    -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_compile_options(${TESSEL_SANITIZE_FLAGS})
  add_link_options(${TESSEL_SANITIZE_FLAGS})
  message(STATUS "Sanitizers: ${TESSEL_SANITIZE_FLAGS}")
endif()
