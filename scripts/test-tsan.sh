#!/usr/bin/env bash
# Runs the card reader's tests against the libserialport stand-in under ThreadSanitizer: the
# background reader is the program's only second thread. Builds just those tests (tests/serial
# as a project of its own) with Clang and -fsanitize=thread in build-tsan/, and fails on any
# report as well as on any failed test.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-tsan
if [[ -f $dir/CMakeCache.txt ]] && ! grep -q "^CMAKE_CXX_COMPILER:.*clang++" $dir/CMakeCache.txt; then
  rm -rf $dir
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S tests/serial -B $dir -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_C_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" \
  "${launcher[@]}" >/dev/null
cmake --build $dir -j2

# halt_on_error: the first report fails its test at once, with the report in the test's output.
# ignore_noninstrumented_modules: Qt is not built with ThreadSanitizer, so the hand-offs inside it
# (QtTest's watchdog thread, posted events) are invisible and would be reported as races. The
# reader's own hand-off does not lean on Qt: it is ordered by its mailbox's atomics, which are
# instrumented; weakening them to relaxed is reported.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ignore_noninstrumented_modules=1 ${TSAN_OPTIONS:-}"
rm -f $dir/Testing/Temporary/LastTestsFailed.log
status=0
ctest --test-dir $dir --output-on-failure -j2 -L serial-fake "$@" || status=$?
# The failed tests, for the test command's summary.
if [[ -n ${TESSEL_FAILED_LIST:-} && -f $dir/Testing/Temporary/LastTestsFailed.log ]]; then
  sed -E 's/^[0-9]+:/tsan: /' $dir/Testing/Temporary/LastTestsFailed.log >>"$TESSEL_FAILED_LIST"
fi
exit $status
