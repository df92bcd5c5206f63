#!/usr/bin/env bash
# Renders the main windows of both tools offscreen into docs/catloader.png and
# docs/denominaciya.png. catloader's picture comes from its own handlers run on
# samples/catalogue.xlsx and a fresh demo database (connect, pick the file,
# choose the columns, list the reference values, check the data).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
[ -d build ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target catloader_screenshot denominaciya_screenshot -j2 >/dev/null
mkdir -p docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash scripts/make-demo-db.sh "$work/store.fdb"
cp samples/catalogue.xlsx "$work/"
# The database and the workbook are named from the folder the program runs
# in, so no path of this machine shows in the picture.
(cd "$work" && QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
    "$root/build/catloader/catloader_screenshot" "$root/docs/catloader.png" store.fdb catalogue.xlsx)
QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 build/denominaciya/denominaciya_screenshot docs/denominaciya.png
echo "docs/catloader.png docs/denominaciya.png"
