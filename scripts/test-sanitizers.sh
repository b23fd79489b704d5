#!/usr/bin/env bash
# Builds the program, the tools, the server stand-in, every test and the fuzz targets a second
# time into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every
# test there: the windowless ones, the window tests (each in its own Xvfb display), the
# end-to-end tests (TESSEL_E2E_PROGRAM names this build's program for them) and every fuzz
# target once over its checked-in corpus. Any sanitizer report, from a test or from a program a
# test starts (the program itself, the server stand-in, the card tool), fails the run.
#
#   bash scripts/test-sanitizers.sh [extra ctest arguments, e.g. -R unit/test_iso_date]
#
# Expects the packages of scripts/setup.sh (scripts/test.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build-asan
started=$(date +%s)

if [[ -f $build/CMakeCache.txt ]] && ! grep -q "^CMAKE_CXX_COMPILER:.*clang++" $build/CMakeCache.txt; then
  rm -rf $build
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# -O1 and line tables only: what AddressSanitizer is made for; reports still carry file and line,
# and the build takes far less than with full debug information. No unity build: our files keep
# their helpers in unnamed namespaces under the same plain names, which one unity file would join.
# The benchmarks are not run here, so not built.
CC=clang CXX=clang++ cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_UNITY_BUILD=OFF -DTESSEL_BUILD_BENCHMARKS=OFF \
  -DTESSEL_SANITIZE=ON -DTESSEL_FUZZ=ON "${launcher[@]}" >/dev/null

cmake --build $build -j2
built=$(date +%s)

# Every process writes its report to a file of its own here, so a report from a child process
# (whose standard error a test may swallow) still fails the run.
logs=$root/$build/sanitizer-reports
rm -rf "$logs"
mkdir -p "$logs"
asan_options="log_path=$logs/asan:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/sanitizers/ubsan.supp"
# The end-to-end tests start the program of this build.
export TESSEL_E2E_PROGRAM="$root/$build/src/tesseladmin"

status=0
run_tests() { # run_tests ASAN_OPTIONS CTEST-ARGUMENTS...
  local options="$1"
  shift
  rm -f $build/Testing/Temporary/LastTestsFailed.log
  ASAN_OPTIONS="$options" ctest --test-dir $build --output-on-failure -j2 "$@" || status=1
  if [[ -n ${TESSEL_FAILED_LIST:-} && -f $build/Testing/Temporary/LastTestsFailed.log ]]; then
    sed -E 's/^[0-9]+://' $build/Testing/Temporary/LastTestsFailed.log >>"$TESSEL_FAILED_LIST"
  fi
}
# qml/qmllint checks the screens' source, not a program of ours: the suite runs it.
# The windowless tests and the fuzz corpora: string functions also checked up to a terminating NUL.
run_tests "$asan_options:strict_string_checks=1" -E '^(qml|ui|e2e)/' "$@"
# The window and end-to-end tests, for what goes wrong while the screens run (a use after free,
# an overflow, undefined behaviour), with two differences:
# - the X keyboard library (libxkbcommon-x11) hands strndup an array with no terminating NUL,
#   which strndup allows and the strict string check reports as an overflow, so string functions
#   are checked as the C library defines them;
# - no leak check at exit: the QML engine's teardown and the GL driver loaded for the windows
#   leave allocations whose stacks end in Qt or in unloaded modules, not in our code. Leaks of
#   our own code are what the windowless run above checks.
run_tests "${asan_options/detect_leaks=1/detect_leaks=0}" -R '^(ui|e2e)/' "$@"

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
finished=$(date +%s)
echo "sanitizers: build $((built - started)) s, tests $((finished - built)) s, status $status"
exit $status
