#!/usr/bin/env bash
# Builds everything with the tests and runs every test (embedded databases, a
# loopback Firebird server, workbooks, windows on Qt's offscreen platform).
# Testing is switched on at every configure, so a build folder once configured
# without tests cannot make this pass by running none; ctest fails when it
# finds no test at all.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure --no-tests=error -j"$(nproc)"
