#!/usr/bin/env bash
# Builds everything and runs every test (embedded databases, a loopback
# Firebird server, workbooks, windows on Qt's offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)"
