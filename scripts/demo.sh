#!/usr/bin/env bash
# The main job: builds catloader and Denominaciya, creates an embedded demo
# store database and runs catloader against it. With a display the window
# opens, prefilled to connect to the demo database; without one the same
# handlers run from the command line and print what they did. The user's own
# settings are not touched: the demo keeps its settings under build/demo/.
#
# Only the two programs are built, so a first run is quick. The build folder
# build/ is shared with scripts/test.sh: a new folder is configured without
# the tests, one that exists keeps its own choice (after scripts/test.sh the
# tests stay configured, and the programs' objects serve both).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build >/dev/null
else
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build build --target catloader Denominaciya -j"$(nproc)"
demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo/config/ZAVRON"
db=$demo/store.fdb
bash scripts/make-demo-db.sh "$db"
# Settings of the demo: no host, so the path alone opens the file with the
# embedded engine.
cat >"$demo/config/ZAVRON/ZAVRONv2.conf" <<INI
[Connect]
Host=
Path=$db
Port=
INI
export XDG_CONFIG_HOME=$demo/config
cat <<TXT

Demo store database: $db
TXT
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${DEMO_TEXT:-}" != 1 ]; then
    echo "Opening the window (connect with the button at the top right)."
    exec "$root/build/catloader/catloader"
fi
echo "No display: running the import tool's handlers from the command line."
echo
"$root/build/catloader/catloader" --units
echo
echo "The sample workbook samples/catalogue.xlsx as the reader sees it (row, column, kind, text):"
"$root/build/catloader/catloader" --dump "$root/samples/catalogue.xlsx"
echo
fields=(--name "Наименование" --barcode "Штрихкод" --unit "Ед. изм." --warranty "Гарантия"
        --article "Артикул" --comment "Примечание" --group "Группа")
echo "The data check preview (the grid as tab-separated lines):"
"$root/build/catloader/catloader" --preview --file "$root/samples/catalogue.xlsx" "${fields[@]}" \
    --default-unit "шт" --default-warranty "Без гарантии"
echo
echo "Importing its goods: first the units, warranty periods and groups the database lacks, then the"
echo "goods (progress and boxes on stderr, the values and the report on stdout):"
status=0
"$root/build/catloader/catloader" --import --file "$root/samples/catalogue.xlsx" "${fields[@]}" \
    --load-references units,warranties,groups \
    --default-unit "шт" --default-warranty "Без гарантии" || status=$?
echo "Exit status: $status"
[ "$status" -eq 0 ]
echo
echo "The first rows of TGOODS:"
cat >"$demo/goods.sql" <<SQL
SET LIST OFF;
SELECT FIRST 9 G.FID, CAST(G.FGOODSNAME AS VARCHAR(26)) AS NAME, CAST(G.FBARCODE AS VARCHAR(13)) AS BARCODE,
    CAST(U.FUNITNAME AS VARCHAR(5)) AS UNIT, CAST(W.FWARRANTYNAME AS VARCHAR(12)) AS WARRANTY,
    CAST(G.FARTICLE AS VARCHAR(8)) AS ARTICLE, CAST(GR.FGROUPNAME AS VARCHAR(12)) AS GRP
FROM TGOODS G
LEFT JOIN TUNITS U ON U.FID = G.FUNIT
LEFT JOIN TWARRANTY W ON W.FID = G.FWARRANTY
LEFT JOIN TGOODSGROOP GR ON GR.FID = G.FIDPARENT
ORDER BY G.FID;
SQL
isql-fb -q -ch UTF8 -i "$demo/goods.sql" "$db"
