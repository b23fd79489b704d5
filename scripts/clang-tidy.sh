#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over our own sources (src/, tools/, devserver/)
# using build/compile_commands.json, two files at a time (TESSEL_TIDY_JOBS). Prints every finding and a count per
# check at the end; exits non-zero when there is any finding.
#
#   bash scripts/clang-tidy.sh [file regex]      e.g. bash scripts/clang-tidy.sh 'src/core/'
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${TESSEL_TIDY_BUILD:-build}

if [[ ! -f $build/compile_commands.json ]]; then
  bash scripts/configure.sh
fi
# api_client.cpp includes its moc output; the rest needs nothing generated. (scripts/test.sh makes
# it before it starts this beside its build, and says so: two builds in one folder at once would
# trip over each other.)
if [[ -z ${TESSEL_TIDY_GENERATED:-} ]]; then
  cmake --build "$build" -j2 --target tessel_backend_autogen >/dev/null
fi

# Our own files only, with their commands as the build has them, less the precompiled header:
# clang-tidy reads every header anyway (a precompiled one saves it nothing, measured), and so it
# does not wait for the build to make those headers. The commands go to a database of their own.
filter=${1:-}
database=$build/clang-tidy
mkdir -p "$database"
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" "$filter" "$database/compile_commands.json" <<'PY'
import json, os, re, sys
commands, root, pattern, out = sys.argv[1:5]
seen = set()
kept = []
for entry in json.load(open(commands)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if not re.match(r"(src|tools|devserver)/", rel) or path in seen:
        continue
    if pattern and not re.search(pattern, rel):
        continue
    seen.add(path)
    entry["command"] = re.sub(r" -Xclang -include-pch -Xclang \S+ -Xclang -include -Xclang \S+", "", entry["command"])
    kept.append(entry)
    print(path)
json.dump(kept, open(out, "w"), indent=0)
PY
)
if ((${#files[@]} == 0)); then
  echo "clang-tidy: no files match" >&2
  exit 2
fi

log=$build/clang-tidy.log
: >"$log"
started=$(date +%s)
printf '%s\n' "${files[@]}" |
  xargs -P"${TESSEL_TIDY_JOBS:-2}" -n1 clang-tidy -p "$database" --quiet 2>/dev/null >>"$log" || true

# One line per finding: file:line:col: warning: text [check]. Only findings in our own files
# count. The static analyser also reports inside Qt's headers, where it cannot follow Qt's own
# bookkeeping (the slot object of invokeMethod and singleShot that Qt deletes, QPointer's shared
# reference count); those lines are counted apart and named, and AddressSanitizer's leak check
# covers what they would be about at run time.
all=$(grep -E '^/.*:[0-9]+:[0-9]+: (warning|error): .*\[[^]]+\]$' "$log" | sort -u || true)
findings=$(printf '%s\n' "$all" | grep -E "^$root/(src|tools|devserver)/" || true)
elsewhere=$(printf '%s\n' "$all" | grep -vE "^$root/(src|tools|devserver)/" | grep -v '^$' || true)
if [[ -n $elsewhere ]]; then
  echo "not ours (reported inside a library's headers, not counted):"
  printf '%s\n' "$elsewhere" | sed -E 's/: (warning|error): .*(\[[^]]+\])$/: \2/'
  echo
fi
count=0
if [[ -n $findings ]]; then
  count=$(printf '%s\n' "$findings" | wc -l)
  printf '%s\n' "$findings" | sed "s|^$root/||"
  echo
  echo "by check:"
  printf '%s\n' "$findings" | sed -E 's/.*\[([^]]+)\]$/\1/' | tr ',' '\n' | sort | uniq -c | sort -rn
fi
echo "clang-tidy: ${#files[@]} files, $count finding(s), $(( $(date +%s) - started )) s (full output: $log)"
# The files with findings, for the test command's summary.
if [[ -n ${TESSEL_FAILED_LIST:-} && -n $findings ]]; then
  printf '%s\n' "$findings" | sed -E "s|^$root/||; s|:.*||" | sort | uniq -c |
    awk '{print $2 " (" $1 " finding" ($1 > 1 ? "s" : "") ")"}' >>"$TESSEL_FAILED_LIST"
fi
((count == 0))
