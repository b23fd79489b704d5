#!/usr/bin/env bash
# The test command: installs what is missing, builds with warnings as errors, and runs every check
# in stages, those that can fail soonest first:
#   setup       the Debian packages (scripts/setup.sh)
#   layers      no include points to a higher layer (scripts/check-layers.py)
#   build       build-asan/, the tests' tree: the program, its tools, the server stand-in, every
#               test, the benchmarks and the fuzz targets, under AddressSanitizer and UBSan
#   tsan        the card reader's tests under ThreadSanitizer (scripts/test-tsan.sh)
#   suite       every test in build-asan/, each in a session of its own, the window tests in their
#               own Xvfb displays beside the others, the end-to-end tests on the installed
#               program, the fuzz corpora; a failed test or any sanitizer report fails it
#               (scripts/test-suite.sh; extra arguments go to its ctest run)
#   packages    build/, the program as it ships, its Debian packages and their checks
#               (scripts/test-package.sh)
#   clang-tidy  over our own sources (scripts/clang-tidy.sh); it needs no build, so it starts
#               once build/ is configured and runs beside the stages above at low priority,
#               taking the processor time their tests leave idle
# Each stage prints its name, its time and its verdict. The first failed stage ends the run
# (TESSEL_KEEP_GOING=1 runs the rest anyway); the last lines name it and its failing tests, and
# the very last line sums the run up.
set -uo pipefail
cd "$(dirname "$0")/.."

# A warning in our own code fails the build.
export TESSEL_WERROR=ON
work="$(mktemp -d "${TMPDIR:-/tmp}/tessel-test.XXXXXX")"
tidy_pid=""
cleanup() {
  if [[ -n $tidy_pid ]]; then
    kill -- "-$tidy_pid" 2>/dev/null || kill "$tidy_pid" 2>/dev/null || true
    wait "$tidy_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$(date +%s)
names=()
times=()
verdicts=()
failed_stage=""

record() { # record NAME SECONDS STATUS
  names+=("$1")
  times+=("$2 s")
  if (($3 == 0)); then
    verdicts+=("ok")
    echo "==== $1: ok, $2 s"
  else
    verdicts+=("FAILED")
    [[ -n $failed_stage ]] || failed_stage="$1"
    echo "==== $1: FAILED, $2 s"
  fi
}

stopping() { [[ -n $failed_stage && -z ${TESSEL_KEEP_GOING:-} ]]; }

stage() { # stage NAME COMMAND...: runs one stage in the foreground
  local name="$1"
  shift
  if stopping; then
    names+=("$name"); times+=("-"); verdicts+=("not run")
    return
  fi
  echo
  echo "==== $name"
  local begun=$(date +%s) status=0
  # Where the stage leaves the names of what failed in it, for the summary.
  export TESSEL_FAILED_LIST="$work/$name.failed"
  : >"$TESSEL_FAILED_LIST"
  "$@" || status=$?
  record "$name" $(( $(date +%s) - begun )) $status
  collect_tidy_if_done
}

# ---- clang-tidy, beside the other stages -------------------------------------------------------
tidy_begun=0
start_tidy() {
  stopping && return
  echo
  echo "==== clang-tidy: started, beside the next stages at low priority (its output comes when it is done)"
  tidy_begun=$(date +%s)
  : >"$work/clang-tidy.failed"
  # A session of its own, so that a failed run can stop it whole. Where the kernel schedules
  # sessions as groups (autogroup), nice only orders processes within a group and clang-tidy took
  # half of the processors from the build: the session puts its own group behind, from inside,
  # once it is its own.
  TESSEL_FAILED_LIST="$work/clang-tidy.failed" TESSEL_TIDY_GENERATED=1 setsid -w bash -c \
    '[[ ! -w /proc/self/autogroup ]] || echo 19 >/proc/self/autogroup 2>/dev/null || true
     exec nice -n 15 bash scripts/clang-tidy.sh' >"$work/clang-tidy.out" 2>&1 &
  tidy_pid=$!
}
finish_tidy() { # waits for clang-tidy, prints what it said and records its verdict
  [[ -n $tidy_pid ]] || return 0
  local status=0
  wait "$tidy_pid" || status=$?
  tidy_pid=""
  echo
  echo "==== clang-tidy"
  cat "$work/clang-tidy.out"
  record clang-tidy $(( $(date +%s) - tidy_begun )) $status
}
collect_tidy_if_done() {
  if [[ -n $tidy_pid ]] && ! kill -0 "$tidy_pid" 2>/dev/null; then
    finish_tidy
  fi
}

# ---- The stages --------------------------------------------------------------------------------
build() {
  bash scripts/configure.sh linux || return
  bash scripts/configure.sh tests || return
  # What clang-tidy needs of the build (the library's moc output), made before it starts.
  cmake --build build -j2 --target tessel_backend_autogen || return
  start_tidy
  local status=0
  cmake --build build-asan -j2 2>&1 | tee "$work/build.log" || status=$?
  # Ninja names each step that failed.
  sed -n 's/^FAILED: //p' "$work/build.log" >>"$TESSEL_FAILED_LIST"
  return $status
}

stage setup bash scripts/setup.sh
# Seconds, and it needs no build: a wrong arrow between the layers fails before anything compiles.
stage layers python3 scripts/check-layers.py
stage build build
stage tsan bash scripts/test-tsan.sh
TESSEL_SUITE_NO_BUILD=1 stage suite bash scripts/test-suite.sh "$@"
stage packages bash scripts/test-package.sh
if stopping; then
  [[ -z $tidy_pid ]] || { names+=("clang-tidy"); times+=("-"); verdicts+=("stopped"); }
else
  finish_tidy
fi
[[ " ${names[*]} " == *" clang-tidy "* ]] || { names+=("clang-tidy"); times+=("-"); verdicts+=("not run"); }

# ---- Summary -----------------------------------------------------------------------------------
total=$(( $(date +%s) - started ))
echo
echo "==== summary (clang-tidy ran beside the stages after the build)"
for i in "${!names[@]}"; do
  printf '  %-11s %7s  %s\n' "${names[$i]}" "${times[$i]}" "${verdicts[$i]}"
  if [[ ${verdicts[$i]} == FAILED && -s $work/${names[$i]}.failed ]]; then
    sort -u "$work/${names[$i]}.failed" | head -n 6 | sed 's/^/      /'
  fi
done
line=""
for i in "${!names[@]}"; do line+="${names[$i]} ${times[$i]} ${verdicts[$i]}, "; done
if [[ -n $failed_stage ]]; then
  what="$(sort -u "$work/$failed_stage.failed" | head -n 6 | tr '\n' ' ')"
  echo "test.sh: FAILED in stage $failed_stage${what:+: $what}"
  echo "test.sh: FAILED, $total s (${line%, })"
  exit 1
fi
echo "test.sh: ok, $total s (${line%, })"
