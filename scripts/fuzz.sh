#!/usr/bin/env bash
# Runs one fuzz target for real, on one core:
#
#   bash scripts/fuzz.sh TARGET SECONDS [extra libFuzzer flags]
#   bash scripts/fuzz.sh list
#
# TARGET is a name under fuzz/ without its "fuzz_" prefix (member_record, iso_date, ...). The
# target is built in build-fuzz/ (the tests' preset without the tests, plus coverage from our
# code: AddressSanitizer, UndefinedBehaviorSanitizer). It starts from the checked-in seeds
# fuzz/corpus/TARGET/ and keeps what it learns in build-fuzz/fuzz-work/TARGET/corpus/ between
# runs; a crash or a failed property is written to build-fuzz/fuzz-work/TARGET/ as crash-*,
# leak-*, timeout-* or oom-*. Copy such a file into fuzz/corpus/TARGET/ once it is fixed, so the
# replay in the test command keeps it fixed. To shrink a grown working corpus into new seeds:
#   build-fuzz/fuzz/fuzz_TARGET -merge=1 fuzz/corpus/TARGET build-fuzz/fuzz-work/TARGET/corpus
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build-fuzz

if [[ ${1:-} == list || $# -lt 2 ]]; then
  echo "usage: bash scripts/fuzz.sh TARGET SECONDS [libFuzzer flags]" >&2
  echo "targets:" $(cd fuzz && ls fuzz_*.cpp | sed -e 's/^fuzz_//' -e 's/\.cpp$//') >&2
  [[ ${1:-} == list ]] && exit 0 || exit 2
fi
target=$1
seconds=$2
shift 2
if [[ ! -f fuzz/fuzz_$target.cpp ]]; then
  echo "fuzz: no target fuzz/fuzz_$target.cpp" >&2
  exit 2
fi

if [[ ! -f $build/CMakeCache.txt ]]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake --preset tests -B $build -DTESSEL_FUZZ_COVERAGE=ON -DTESSEL_BUILD_TESTS=OFF \
    -DTESSEL_BUILD_DEVSERVER=OFF "${launcher[@]}" >/dev/null
fi
cmake --build $build -j2 --target "fuzz_$target"

work=$root/$build/fuzz-work/$target
mkdir -p "$work/corpus"
dict=()
[[ -f fuzz/dict/$target.dict ]] && dict=(-dict="fuzz/dict/$target.dict")
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
# One process on one core (the machine's cores are shared): libFuzzer in-process, which is what
# -jobs=1 -workers=1 amounts to, without its log file. -max_total_time ends the run cleanly;
# -print_final_stats gives the executions and coverage for the report. -timeout=30: an input
# that takes 30 s is a hang; shorter limits fire on a machine whose cores are shared.
exec "$build/fuzz/fuzz_$target" "$work/corpus" "fuzz/corpus/$target" \
  -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -max_len=65536 \
  -artifact_prefix="$work/" -print_final_stats=1 "${dict[@]}" "$@"
