#!/usr/bin/env bash
# Renders the main windows of both tools offscreen into docs/catloader.png and
# docs/denominaciya.png. Builds the screenshot programs first when needed.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -d build ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target catloader_screenshot denominaciya_screenshot -j2 >/dev/null
mkdir -p docs
QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 build/catloader/catloader_screenshot docs/catloader.png
QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 build/denominaciya/denominaciya_screenshot docs/denominaciya.png
echo "docs/catloader.png docs/denominaciya.png"
