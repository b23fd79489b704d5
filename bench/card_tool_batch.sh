#!/usr/bin/env bash
# tesseladmin-card as an office would run it for a season: one --batch run over a list of CARDS
# members (default 200), against CARDS runs of the one-card tool over the same members, photos and
# numbers. Each member has a photo of his own (a 480 x 600 JPEG of about 50 KB, made with
# ImageMagick in a temporary folder that is removed at the end). Prints the wall time of each way
# and its time per card; asserts nothing. Run by hand:
#   bash bench/card_tool_batch.sh [TOOL] [CARDS]      (TOOL: build/tools/tesseladmin-card)
set -euo pipefail
# A tool named on the command line is found from where the script was started; the default from
# the repository.
tool=$(realpath "${1:-$(dirname "$0")/../build/tools/tesseladmin-card}")
cards=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/photos" "$work/single"

# One busy picture, shifted by a different amount for each member: photos alike in size and
# content, no two with the same bytes (the card writer remembers a photo it has checked).
convert -seed 1 -size 480x600 plasma:fractal -quality 85 "$work/base.jpg"
{
  echo '['
  for ((i = 1; i <= cards; i++)); do
    convert "$work/base.jpg" -roll "+$((i * 7 % 480))+$((i * 13 % 600))" -quality 85 "$work/photos/$i.jpg"
    data=$(printf '{"user_id": %d, "f_name": "Member%d", "s_name": "Ahmed Qandil", "power": %d, "renewal_date": "2026-05-31", "group_hierarchy": [{"id": 1, "name": "Main", "name_ar": "رئيسي", "type": "default"}, {"id": 2, "name": "Gold", "name_ar": "ذهبي", "type": "membership"}]}' \
      "$i" "$i" "$((i % 20))")
    echo "$data" >"$work/single/$i.json"
    printf '  {"print_data": %s, "photo": "photos/%d.jpg", "card_number": "41%08d"}%s\n' \
      "$data" "$i" "$i" "$([[ $i -lt $cards ]] && echo ,)"
  done
  echo ']'
} >"$work/list.json"

now() { date +%s.%N; }
report() { # what, start, end
  awk -v what="$1" -v s="$2" -v e="$3" -v n="$cards" \
    'BEGIN { printf "%-40s %8.2f s  %7.1f ms per card\n", what, e - s, (e - s) * 1000 / n }'
}

echo "$cards cards, photos 480 x 600 JPEG ($(du -sh "$work/photos" | cut -f1) in all), barcode on"
start=$(now)
"$tool" --batch "$work/list.json" --barcode -o "$work/batch.pdf"
end=$(now)
report "one --batch run ($(pdfinfo "$work/batch.pdf" | awk '/^Pages:/ { print $2 }') pages)" "$start" "$end"

start=$(now)
for ((i = 1; i <= cards; i++)); do
  "$tool" --print-data "$work/single/$i.json" --photo "$work/photos/$i.jpg" --card-number "$(printf '41%08d' "$i")" \
    --barcode -o "$work/single/$i.pdf"
done
end=$(now)
report "$cards one-card runs" "$start" "$end"
