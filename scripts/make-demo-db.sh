#!/usr/bin/env bash
# Creates an embedded demo store database at PATH from the schema script and
# the demo data (three units, three warranty periods, two groups).
#   make-demo-db.sh PATH
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
db=$1
script=$(mktemp)
trap 'rm -f "$script"' EXIT
cat >"$script" <<SQL
CREATE DATABASE '$db' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;
INPUT '$root/db/schema.sql';
INPUT '$root/db/demo-data.sql';
SQL
isql-fb -q -bail -ch UTF8 -i "$script"
