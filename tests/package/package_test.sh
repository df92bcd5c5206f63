#!/usr/bin/env bash
# The Debian package as an operator gets it.
#   package_test.sh build    OUT CPACK CPACK_CONFIG
#       makes the package into OUT with CPack (the tree must be built).
#   package_test.sh contents OUT VERSION BUILT_CATLOADER SOURCE_DIR
#       its fields, file list, Depends and Recommends lines; then unpacked
#       into a scratch folder, where the programs run on the system's
#       libraries alone.
#   package_test.sh lintian  OUT
#       Debian's own checks: no error.
set -euo pipefail

pkg=zavron-tools
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

the_deb() {
    local debs=("$1"/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb in $1" >&2; exit 1; }
    echo "${debs[0]}"
}

build() {
    local out=$1 cpack=$2 config=$3
    rm -rf "$out"
    mkdir -p "$out"
    "$cpack" -G DEB --config "$config" -B "$out"
    the_deb "$out" >/dev/null
}

# The package that owns a shared library, by the path the loader found.
owner_of() {
    local path=$1 alt
    case $path in
    /usr/*) alt=${path#/usr} ;;
    *) alt=/usr$path ;;
    esac
    { dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "$alt" 2>/dev/null; } | head -n1 | cut -d: -f1
}

contents() {
    local out=$1 version=$2 built_catloader=$3 src=$4
    local deb arch
    deb=$(the_deb "$out")
    arch=$(dpkg --print-architecture)

    # Name and fields.
    [ "$(basename "$deb")" = "${pkg}_${version}_${arch}.deb" ] || fail "file name $(basename "$deb")"
    [ "$(dpkg-deb -f "$deb" Package)" = "$pkg" ] || fail "Package field"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not the project's $version"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture field"

    # Every file, and nothing else; owned by root, programs executable.
    local expected actual
    expected=$(sort <<LIST
./usr/bin/Denominaciya
./usr/bin/catloader
./usr/share/applications/catloader.desktop
./usr/share/applications/denominaciya.desktop
./usr/share/doc/$pkg/changelog.gz
./usr/share/doc/$pkg/copyright
./usr/share/icons/hicolor/48x48/apps/catloader.png
./usr/share/icons/hicolor/48x48/apps/denominaciya.png
./usr/share/icons/hicolor/scalable/apps/catloader.svg
./usr/share/icons/hicolor/scalable/apps/denominaciya.svg
./usr/share/man/man1/Denominaciya.1.gz
./usr/share/man/man1/catloader.1.gz
./usr/share/$pkg/catalogue.xlsx
./usr/share/$pkg/schema.sql
LIST
)
    actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
    diff <(echo "$expected") <(echo "$actual") >&2 || fail "file list differs (< expected, > packaged)"
    dpkg-deb -c "$deb" | awk '
        $2 != "root/root" { print "owner " $2 " of " $6; bad = 1 }
        $1 ~ /^d/ && $1 != "drwxr-xr-x" { print "mode " $1 " of " $6; bad = 1 }
        $1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print "mode " $1 " of " $6; bad = 1 }
        $1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" { print "mode " $1 " of " $6; bad = 1 }
        END { exit bad }' >&2 || fail "ownership or modes"

    local root
    root=$(mktemp -d "$out/unpacked.XXXXXX")
    dpkg-deb -x "$deb" "$root"

    # Depends: the Firebird client, which is opened at run time, and the
    # package of every library that the programs link.
    local depends names
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    names=" $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends" | xargs) "
    grep -Eq '(^|, )libfbclient2 \(>= 3' <<<"$depends" || fail "Depends lacks libfbclient2 (>= 3...)"
    # Recommends: the window's font and the Russian of Qt's standard buttons.
    local recommends wanted
    recommends=$(dpkg-deb -f "$deb" Recommends)
    echo "Recommends: $recommends"
    for wanted in fonts-liberation2 qt6-translations-l10n; do
        grep -Eq "(^|, )$wanted(\$|,| )" <<<"$recommends" || fail "Recommends lacks $wanted"
    done
    local prog lib path owner
    for prog in catloader Denominaciya; do
        local bin=$root/usr/bin/$prog
        if readelf -d "$bin" | grep -Eq 'RPATH|RUNPATH'; then
            fail "$prog carries a run path"
        fi
        if ldd "$bin" | grep -q 'not found'; then
            fail "$prog: $(ldd "$bin" | grep 'not found' | xargs)"
        fi
        for lib in $(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            # "lib => path (address)", or "path (address)" for the loader.
            path=$(ldd "$bin" | awk -v lib="$lib" '$1 == lib { print $3 } $1 ~ ("/" lib "$") { print $1 }')
            owner=
            [ -n "$path" ] && owner=$(owner_of "$path")
            if [ -z "$owner" ]; then
                fail "$prog: no package owns $lib ($path)"
            elif [[ $names != *" $owner "* ]]; then
                fail "$prog links $lib of $owner, which Depends lacks"
            fi
        done
    done

    # The unpacked program reads the unpacked sample, exactly as the built one
    # reads the source's.
    cmp "$root/usr/share/$pkg/catalogue.xlsx" "$src/samples/catalogue.xlsx" || fail "sample differs"
    cmp "$root/usr/share/$pkg/schema.sql" "$src/db/schema.sql" || fail "schema differs"
    local dumped reference status=0
    dumped=$(env -u LD_LIBRARY_PATH "$root/usr/bin/catloader" --dump "$root/usr/share/$pkg/catalogue.xlsx") || status=$?
    [ "$status" -eq 0 ] || fail "unpacked catloader --dump ended with status $status"
    reference=$("$built_catloader" --dump "$src/samples/catalogue.xlsx")
    [[ $dumped == $'1\t1\ttext\t'* ]] || fail "unpacked catloader --dump printed no header cell"
    [ "$dumped" = "$reference" ] || fail "unpacked catloader --dump differs from the built one"

    # Manual pages: valid gzip, no formatter warning, the project's version,
    # and every option that catloader --help names.
    local page warnings
    for page in catloader Denominaciya; do
        local gz=$root/usr/share/man/man1/$page.1.gz
        gzip -t "$gz" || fail "$page.1.gz is not gzip"
        warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$gz" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$page.1: $warnings"
        grep -q "^\.TH .* \"$pkg $version\"" <<<"$(zcat "$gz")" || fail "$page.1 does not carry version $version"
    done
    local option source help
    source=$(zcat "$root/usr/share/man/man1/catloader.1.gz" | sed 's/\\-/-/g')
    help=$(env -u LD_LIBRARY_PATH "$root/usr/bin/catloader" --help 2>&1 || true)
    for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
        grep -qF -- "$option" <<<"$source" || fail "catloader.1 does not document $option"
    done
    [[ $(zcat "$root/usr/share/doc/$pkg/changelog.gz") == "$pkg ($version) "* ]] ||
        fail "changelog does not start with version $version"

    # Menu entries: valid, starting a packaged program, with both icons.
    local desktop exec icon
    for desktop in "$root"/usr/share/applications/*.desktop; do
        desktop-file-validate "$desktop" || fail "$(basename "$desktop") is not valid"
        exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
        icon=$(sed -n 's/^Icon=//p' "$desktop")
        [ -x "$root/usr/bin/$exec" ] || fail "$(basename "$desktop") starts $exec, which is not packaged"
        [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
        file "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" | grep -q 'PNG image data, 48 x 48' ||
            fail "$icon.png is not a 48 px PNG"
        grep -q '^Categories=.*Office;' "$desktop" || fail "$(basename "$desktop") is not in Office"
        grep -q '^Name\[ru\]=' "$desktop" || fail "$(basename "$desktop") has no Russian name"
    done

    rm -rf "$root"
    [ $failures -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
    echo "package contents: all checks passed"
}

run_lintian() {
    local deb output status=0
    deb=$(the_deb "$1")
    # Errors fail the test; warnings and notes are shown in its log.
    output=$(lintian --fail-on error --display-info --tag-display-limit 0 "$deb" 2>&1) || status=$?
    grep -v '^running with root privileges' <<<"$output" || true
    [ $status -eq 0 ] || echo "lintian found errors (status $status)" >&2
    return $status
}

mode=$1
shift
case $mode in
build) build "$@" ;;
contents) contents "$@" ;;
lintian) run_lintian "$@" ;;
*) echo "unknown mode $mode" >&2; exit 2 ;;
esac
