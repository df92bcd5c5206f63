#!/usr/bin/env bash
# Renders the import tool's main window offscreen into docs/catloader.png.
# Builds the screenshot program first when build/ lacks it.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -d build ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target catloader_screenshot -j2 >/dev/null
mkdir -p docs
QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 build/catloader/catloader_screenshot docs/catloader.png
echo "docs/catloader.png"
