# GCC 12 (Debian 12's compiler) destroys temporaries inside a co_await expression twice and
# rejects string literals in braced initialisers in coroutines; the program is asynchronous
# throughout, so it is built with Clang (scripts/ do that). Other GCC versions are accepted.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  message(WARNING "GCC ${CMAKE_CXX_COMPILER_VERSION} miscompiles coroutines used throughout this program; "
                  "configure with CC=clang CXX=clang++ (as scripts/test.sh and scripts/run.sh do)")
endif()

# Valgrind 3.19 cannot read Clang 14's default DWARF 5.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-gdwarf-4)
endif()

# LLVM's linker where it is installed (scripts/setup.sh installs it): every test is a program of
# its own linked against the whole static library with its debug information, and GNU ld takes
# seconds for each.
option(TESSEL_LLD "Link with lld when building with Clang and lld is installed" ON)
if(TESSEL_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT MSVC)
  find_program(TESSEL_LLD_PROGRAM NAMES ld.lld)
  if(TESSEL_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# MSVC (the Windows build): the sources are UTF-8 with Arabic texts in their literals, and the
# program relies on standard C++ (two-phase lookup, __cplusplus as it is).
if(MSVC)
  add_compile_options(/utf-8 /permissive- /Zc:__cplusplus)
  add_compile_definitions(NOMINMAX)
endif()
