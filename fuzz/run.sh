#!/usr/bin/env bash
# Runs one fuzz target on one core: fuzz/run.sh TARGET [SECONDS] [BUILD_DIR]
#   TARGET: raw, xlsx, ods or xls; SECONDS: 300 by default; BUILD_DIR:
#   build-fuzz by default (configured with -DZT_FUZZ=ON, see CMakeLists.txt).
# The corpus grows in BUILD_DIR/fuzz/corpus-TARGET, started from the seeds.
# Inputs may reach a mebibyte: quadratic time and memory amplification show
# only on large inputs, so the length is not grown slowly from the seeds
# (-len_control=0). A run longer than -timeout, a process beyond
# -rss_limit_mb or one allocation beyond -malloc_limit_mb is a finding; the
# harness caps a part at 64 MiB and the memory of a workbook at 64 MiB.
set -euo pipefail
target=$1
seconds=${2:-300}
build=${3:-build-fuzz}
here=$(cd "$(dirname "$0")" && pwd)
corpus=$build/fuzz/corpus-$target
mkdir -p "$corpus"
# glib has no frame pointers: the slow unwinder is needed for the libgsf
# suppression of lsan.supp.
export ASAN_OPTIONS=${ASAN_OPTIONS:-fast_unwind_on_malloc=0:quarantine_size_mb=64}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/lsan.supp}
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=1048576 -len_control=0 -timeout=10 \
    -rss_limit_mb=1024 -malloc_limit_mb=256 -dict="$here/xml.dict" -print_final_stats=1 \
    "$corpus" "$here/seeds/$target"
