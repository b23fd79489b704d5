#!/usr/bin/env bash
# The test command: installs what is missing, builds with warnings as errors, and runs every check
# in stages, those that can fail soonest first:
#   setup       the Debian packages (scripts/setup.sh)
#   build       build/, the one tree the suite runs in and the packages are made from
#   packages    the Debian packages from build/ and their checks (scripts/test-package.sh)
#   tsan        the card reader's tests under ThreadSanitizer (scripts/test-tsan.sh)
#   suite       every test in build/ (each in a session of its own, window tests in their own
#               Xvfb display; extra arguments go to this ctest run)
#   clang-tidy  over our own sources (scripts/clang-tidy.sh)
#   sanitizers  AddressSanitizer and UndefinedBehaviorSanitizer over every test, window and
#               end-to-end tests included, and the fuzz corpora (scripts/test-sanitizers.sh)
# Each stage prints its name, its time and its verdict. The first failed stage ends the run
# (TESSEL_KEEP_GOING=1 runs the rest anyway); the last lines name it and its failing tests, and
# the very last line sums the run up.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# A warning in our own code fails the build.
export TESSEL_WERROR=ON
# Where each stage leaves the names of what failed in it, for the summary.
export TESSEL_FAILED_LIST=""
work="$(mktemp -d "${TMPDIR:-/tmp}/tessel-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT

started=$(date +%s)
names=()
times=()
verdicts=()
failed_stage=""

# ctest's list of the tests that failed in its last run in a build folder, one per line.
failed_tests_of() {
  local list="$1/Testing/Temporary/LastTestsFailed.log"
  [[ -f $list ]] && sed -E 's/^[0-9]+://' "$list"
}

stage() { # stage NAME COMMAND...: runs one stage and records its time and verdict
  local name="$1"
  shift
  if [[ -n $failed_stage && -z ${TESSEL_KEEP_GOING:-} ]]; then
    names+=("$name"); times+=("-"); verdicts+=("not run (after the failure)")
    return
  fi
  echo
  echo "==== $name"
  local begun=$(date +%s)
  export TESSEL_FAILED_LIST="$work/$name.failed"
  : >"$TESSEL_FAILED_LIST"
  local status=0
  "$@" || status=$?
  local took=$(( $(date +%s) - begun ))
  names+=("$name")
  times+=("$took s")
  if ((status == 0)); then
    verdicts+=("ok")
    echo "==== $name: ok, $took s"
  else
    verdicts+=("FAILED")
    [[ -n $failed_stage ]] || failed_stage="$name"
    echo "==== $name: FAILED, $took s"
  fi
}

build() {
  bash scripts/configure.sh || return
  local status=0
  cmake --build build -j2 2>&1 | tee "$work/build.log" || status=$?
  # Ninja names each step that failed.
  sed -n 's/^FAILED: //p' "$work/build.log" >>"$TESSEL_FAILED_LIST"
  return $status
}

suite() {
  rm -f build/Testing/Temporary/LastTestsFailed.log
  local status=0
  ctest --test-dir build --output-on-failure -j2 "$@" || status=$?
  failed_tests_of build >>"$TESSEL_FAILED_LIST"
  return $status
}

stage setup bash scripts/setup.sh
stage build build
stage packages bash scripts/test-package.sh
stage tsan bash scripts/test-tsan.sh
stage suite suite "$@"
stage clang-tidy bash scripts/clang-tidy.sh
stage sanitizers bash scripts/test-sanitizers.sh

total=$(( $(date +%s) - started ))
echo
echo "==== summary"
for i in "${!names[@]}"; do
  printf '  %-11s %7s  %s\n' "${names[$i]}" "${times[$i]}" "${verdicts[$i]}"
  if [[ ${verdicts[$i]} == FAILED && -s $work/${names[$i]}.failed ]]; then
    sort -u "$work/${names[$i]}.failed" | head -n 8 | sed 's/^/                      /'
  fi
done
if [[ -n $failed_stage ]]; then
  what="$(sort -u "$work/$failed_stage.failed" | tr '\n' ' ')"
  echo "test.sh: FAILED in stage $failed_stage${what:+: $what}($total s in all)"
  exit 1
fi
summary=""
for i in "${!names[@]}"; do summary+="${names[$i]} ${times[$i]}, "; done
echo "test.sh: ok, $total s (${summary%, })"
