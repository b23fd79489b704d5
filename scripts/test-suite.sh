#!/usr/bin/env bash
# Builds build-asan/ (the "tests" preset: the program, its tools, the server stand-in, every test,
# the benchmarks and the fuzz targets, all under AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test there: the windowless ones, the window tests (each in its own Xvfb
# display), the end-to-end tests (the installed program of this build, started as a process) and
# every fuzz target once over its checked-in corpus. A failed test fails the run, and so does any
# sanitizer report, from a test or from a program a test starts (the program itself, the server
# stand-in, the card tool), even one whose standard error the test swallowed.
#
#   bash scripts/test-suite.sh [extra ctest arguments, e.g. -R unit/test_iso_date]
#
# TESSEL_SUITE_NO_BUILD=1 runs the tests without building first (the test command builds in a
# stage of its own). Expects the packages of scripts/setup.sh (scripts/test.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build-asan

if [[ -z ${TESSEL_SUITE_NO_BUILD:-} ]]; then
  bash scripts/configure.sh tests
  cmake --build $build -j2
fi

# Every process writes its report to a file of its own here, so a report from a child process
# (whose standard error a test may swallow) still fails the run.
logs=$root/$build/sanitizer-reports
rm -rf "$logs"
mkdir -p "$logs"
# For the windowless tests and the fuzz corpora: leaks checked at exit, and string functions also
# checked up to a terminating NUL. The window and end-to-end tests relax both (tests/CMakeLists.txt
# says why) by appending to these.
export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/sanitizers/ubsan.supp"

status=0
rm -f $build/Testing/Temporary/LastTestsFailed.log
ctest --test-dir $build --output-on-failure -j"${TESSEL_TEST_JOBS:-2}" "$@" || status=1
if [[ -n ${TESSEL_FAILED_LIST:-} && -f $build/Testing/Temporary/LastTestsFailed.log ]]; then
  sed -E 's/^[0-9]+://' $build/Testing/Temporary/LastTestsFailed.log >>"$TESSEL_FAILED_LIST"
fi

shopt -s nullglob
reports=("$logs"/*)
if ((${#reports[@]})); then
  echo "sanitizers: ${#reports[@]} report(s) in $logs:" >&2
  for report in "${reports[@]}"; do
    echo "==== $report" >&2
    head -n 60 "$report" >&2
  done
  status=1
  if [[ -n ${TESSEL_FAILED_LIST:-} ]]; then
    for report in "${reports[@]}"; do
      # The report's kind and the program it came from.
      what="$(grep -m1 -oE '(ERROR|SUMMARY): [A-Za-z]+Sanitizer: [a-z-]+' "$report" | sed -E 's/^[A-Z]+: //' || true)"
      echo "report ${report#"$root/"}: ${what:-see the file}" >>"$TESSEL_FAILED_LIST"
    done
  fi
fi
exit $status
