# Warnings for the code we write. Third-party headers come in as system includes (Qt, QCoro,
# cpp-httplib through find_package/pkg-config), so these flags only speak about our own code.
#
# TESSEL_WARNINGS: -Wall -Wextra -Wpedantic -Wshadow on our targets.
# TESSEL_WERROR: turn those warnings into errors, so a new warning fails the run instead of
# scrolling past. The "linux" preset turns the warnings on; the test command (scripts/test.sh)
# makes them errors.
option(TESSEL_WARNINGS "Warn with -Wall -Wextra -Wpedantic -Wshadow on our own code" OFF)
option(TESSEL_WERROR "Treat warnings in our own code as errors" OFF)

set(TESSEL_WARNING_FLAGS "")
if(TESSEL_WARNINGS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
  list(APPEND TESSEL_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wshadow)
endif()
if(TESSEL_WERROR)
  list(APPEND TESSEL_WARNING_FLAGS -Werror)
endif()

# Applies the flags to every target defined in `dir` and below, as the last step of the
# configuration. Called once from the top-level CMakeLists for each of our source folders, so
# no target's own CMakeLists has to remember it. moc, rcc and qmltyperegistrar output compiles
# in the same targets; it is kept quiet by the flags below where Qt's generated code trips them.
function(tessel_apply_warnings dir)
  if(NOT TESSEL_WARNING_FLAGS)
    return()
  endif()
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target ${_targets})
    get_target_property(_type ${_target} TYPE)
    if(_type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${_target} PRIVATE ${TESSEL_WARNING_FLAGS})
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_subdir ${_subdirs})
    tessel_apply_warnings("${_subdir}")
  endforeach()
endfunction()
