#!/usr/bin/env bash
# tesseladmin-card against the bare cairo + Pango + zint program (bench/bare_card.c) drawing the
# same card: makes the inputs in a temporary folder, checks that both write a one-page PDF of the
# card's size, then prints the command lines to time side by side with any whole-process timer
# (each is one process drawing one card): the tool, the bare program, and the bare program
# skipping the system's font configuration as the tool does. Asserts nothing about time. Run by hand from a
# build without the sanitizers:
#   cmake --preset linux -DTESSEL_BUILD_TESTS=ON && cmake --build build -j2
#   bash bench/card_vs_bare.sh [BUILD]       (BUILD: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
work=${TESSEL_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"

convert -seed 1 -size 480x600 plasma:fractal -quality 85 "$work/photo.jpg"
cat >"$work/data.json" <<'JSON'
{"user_id": 1, "f_name": "Member1", "s_name": "Ahmed Qandil", "power": 12, "renewal_date": "2026-05-31",
 "group_hierarchy": [{"id": 1, "name": "Main", "name_ar": "رئيسي", "type": "default"},
                     {"id": 2, "name": "Gold", "name_ar": "ذهبي", "type": "membership"}]}
JSON
tool="$build/tools/tesseladmin-card --print-data $work/data.json --photo $work/photo.jpg --card-number 41000001 --barcode -o $work/tool.pdf"
bare="$build/bench/bench_bare_card $work/photo.jpg 'Member1 Qandil' 41000001 2026-05-31 $work/bare.pdf $root/assets/fonts/Gill-Sans"
eval "$tool"
eval "$bare"
eval "$bare --no-system-fonts"
for pdf in tool bare; do
  pdfinfo "$work/$pdf.pdf" | grep -E '^(Pages|Page size):' | sed "s/^/$pdf: /"
done
echo "tool: $tool"
echo "bare: $bare"
echo "bare, no system fonts: $bare --no-system-fonts"
