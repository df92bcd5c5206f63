#!/usr/bin/env bash
# The main job: builds catloader, creates an embedded demo store database and
# runs catloader against it. With a display the window opens, prefilled to
# connect to the demo database; without one the same handlers run from the
# command line and print what they did. The user's own settings are not
# touched: the demo keeps its settings under build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/build.sh
demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo/config/ZAVRON"
db=$demo/store.fdb
cat >"$demo/create.sql" <<SQL
CREATE DATABASE '$db' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;
INPUT '$root/db/schema.sql';
INPUT '$root/db/demo-data.sql';
SQL
isql-fb -q -bail -ch UTF8 -i "$demo/create.sql"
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
