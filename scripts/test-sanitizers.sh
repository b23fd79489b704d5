#!/usr/bin/env bash
# Builds the libraries, the windowless tests (tests/unit, tests/devserver) and the fuzz targets a
# second time into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# them: the tests, and every fuzz target once over its checked-in corpus. Any sanitizer report,
# from a test or from a program a test starts (the server stand-in, the card tool), fails the run.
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
# RelWithDebInfo: sanitizer runs at -O0 would take several times as long, and reports still
# carry file and line.
CC=clang CXX=clang++ cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSEL_SANITIZE=ON -DTESSEL_FUZZ=ON "${launcher[@]}" >/dev/null

# Only what the windowless tests need: not the program, its screens or the screen tests.
targets=(tesseladmin_core tesseladmin-devserver tesseladmin-card tessel_test_support fuzz_all)
for area in unit devserver; do
  for source in tests/$area/test_*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${area}_${name}")
  done
done
cmake --build $build -j2 --target "${targets[@]}"
built=$(date +%s)

# Every process writes its report to a file of its own here, so a report from a child process
# (whose standard error a test may swallow) still fails the run.
logs=$root/$build/sanitizer-reports
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/sanitizers/ubsan.supp"

status=0
dbus-run-session -- bash scripts/with-keyring.sh \
  ctest --test-dir $build --output-on-failure -j2 -R '^(unit|devserver|fuzz)/' "$@" || status=$?

shopt -s nullglob
reports=("$logs"/*)
if ((${#reports[@]})); then
  echo "sanitizers: ${#reports[@]} report(s) in $logs:" >&2
  for report in "${reports[@]}"; do
    echo "==== $report" >&2
    head -n 60 "$report" >&2
  done
  status=1
fi
finished=$(date +%s)
echo "sanitizers: build $((built - started)) s, tests $((finished - built)) s, status $status"
exit $status
