#!/usr/bin/env bash
# Builds everything with the tests and runs them (embedded databases, a
# loopback Firebird server, workbooks, windows on Qt's offscreen platform).
#   test.sh           every test
#   test.sh --quick   the tests labelled unit or db only (no window, no program
#                     run, no hostile files, no package): the fast loop
# Testing is switched on at every configure, so a build folder once configured
# without tests (scripts/demo.sh makes one) cannot make this pass by running
# none; ctest fails when it finds no test at all.
set -euo pipefail
cd "$(dirname "$0")/.."
select=()
for arg in "$@"; do
    case $arg in
    --quick) select=(-L '^(unit|db)$' -LE '^(window|cli|hostile|package)$') ;;
    -h | --help)
        sed -n '2,9s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    *)
        echo "test.sh: unknown argument $arg (try --help)" >&2
        exit 2
        ;;
    esac
done
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure --no-tests=error -j"$(nproc)" "${select[@]}"
