#!/usr/bin/env bash
# Remakes the office documents of this folder from the flat sources in sources/ with LibreOffice
# (packages libreoffice-writer-nogui, libreoffice-calc-nogui, libreoffice-impress-nogui). Only
# needed to change a fixture; the build and the tests use the committed files.
set -euo pipefail
cd "$(dirname "$0")"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
convert() { soffice --headless --convert-to "$1" --outdir "$out" "sources/$2" >/dev/null; }
for format in xlsx ods xls; do
  convert "$format" budget.fods
  convert "$format" formulas.fods
done
convert docx letter.fodt
convert pdf letter.fodt
convert pptx deck.fodp
cp "$out"/* .
