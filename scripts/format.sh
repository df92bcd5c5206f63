#!/usr/bin/env bash
# The C++ sources against the repository's .clang-format.
#   format.sh         check: lists the files whose layout differs, exits 1 if any
#   format.sh --fix   rewrites those files in place
# The clang-format used is the one scripts/install-deps.sh installs (Debian's
# clang-format), or $CLANG_FORMAT. The files are the C++ files git tracks (every
# file under the source folders when this is not a git checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
for arg in "$@"; do
    case $arg in
    --fix) fix=1 ;;
    -h | --help)
        sed -n '2,7s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    *)
        echo "format.sh: unknown argument $arg (try --help)" >&2
        exit 2
        ;;
    esac
done
tool=${CLANG_FORMAT:-clang-format}
command -v "$tool" >/dev/null || { echo "format.sh: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 2; }
[ -f .clang-format ] || { echo "format.sh: no .clang-format in $(pwd)" >&2; exit 2; }

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc')
else
    mapfile -t files < <(find bench catloader common denominaciya fuzz tests -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) | sort)
fi
[ ${#files[@]} -gt 0 ] || { echo "format.sh: no C++ files found" >&2; exit 2; }

if [ $fix -eq 1 ]; then
    "$tool" --style=file -i "${files[@]}"
    echo "format.sh: ${#files[@]} files formatted with $("$tool" --version)"
    exit 0
fi

differ=()
for f in "${files[@]}"; do
    "$tool" --style=file "$f" | cmp -s - "$f" || differ+=("$f")
done
if [ ${#differ[@]} -gt 0 ]; then
    echo "format.sh: ${#differ[@]} of ${#files[@]} files differ from .clang-format ($("$tool" --version)):" >&2
    printf '  %s\n' "${differ[@]}" >&2
    echo "Run scripts/format.sh --fix to reformat them." >&2
    exit 1
fi
echo "format.sh: ${#files[@]} files match .clang-format"
