#!/usr/bin/env bash
# Starts or stops a private Firebird server that listens on 127.0.0.1 only.
#   fbserver.sh start DIR PORT PASSWORD   -> prints the server's PID
#   fbserver.sh stop DIR
#   fbserver.sh kill DIR                  -> kills it at once (SIGKILL), as a crash would
# DIR gets the server's own configuration, security database and lock files;
# database files the server is to open must be readable and writable by the
# user "firebird" (the server runs as that user when started by root).
set -euo pipefail
cmd=$1
dir=$(realpath -m "$2")
FBLIB=/usr/lib/x86_64-linux-gnu/firebird/3.0
FBETC=/etc/firebird/3.0
SECDB=/var/lib/firebird/3.0/system/security3.fdb

# Whether the process runs: a zombie (ended, not yet reaped by whoever
# inherited it) counts as gone.
alive() {
    kill -0 "$1" 2>/dev/null || return 1
    [ "$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$1/status" 2>/dev/null)" != Z ]
}

case "$cmd" in
start)
    port=$3
    password=$4
    mkdir -p "$dir/intl" "$dir/lock"
    cp "$FBLIB/intl/libfbintl.so" "$dir/intl/"
    cp "$FBETC/fbintl.conf" "$dir/intl/"
    cp "$FBETC/plugins.conf" "$FBETC/databases.conf" "$dir/" 2>/dev/null || true
    cp "$SECDB" "$dir/security3.fdb"
    {
        grep -v -E '^\s*(RemoteBindAddress|RemoteServicePort|SecurityDatabase)\b' "$FBETC/firebird.conf"
        echo "RemoteBindAddress = 127.0.0.1"
        echo "RemoteServicePort = $port"
        echo "SecurityDatabase = $dir/security3.fdb"
    } >"$dir/firebird.conf"
    # Set the SYSDBA password on our copy of the security database (embedded).
    printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "$password" >"$dir/setpw.sql"
    FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock isql-fb -q -user SYSDBA -i "$dir/setpw.sql" "$dir/security3.fdb"
    rm -f "$dir/setpw.sql"
    if [ "$(id -u)" -eq 0 ]; then
        chown -R firebird:firebird "$dir"
        run=(setpriv --reuid=firebird --regid=firebird --init-groups)
    else
        run=()
    fi
    FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock "${run[@]}" /usr/sbin/firebird >"$dir/server.log" 2>&1 &
    pid=$!
    echo "$pid" >"$dir/server.pid"
    # Wait until the port answers.
    for _ in $(seq 1 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$pid"
            exit 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "firebird server exited; log:" >&2
            cat "$dir/server.log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "firebird server did not open port $port" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
    ;;
kill)
    if [ -f "$dir/server.pid" ]; then
        pid=$(cat "$dir/server.pid")
        kill -9 "$pid" 2>/dev/null || true
        for _ in $(seq 1 50); do
            alive "$pid" || break
            sleep 0.1
        done
        rm -f "$dir/server.pid"
    fi
    ;;
stop)
    # The server is asked to stop, and killed when it has not within a second
    # (Firebird 3 on SIGTERM often does not end at all); the folder holds
    # nothing that outlives the test.
    if [ -f "$dir/server.pid" ]; then
        pid=$(cat "$dir/server.pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 20); do
            alive "$pid" || break
            sleep 0.05
        done
        kill -9 "$pid" 2>/dev/null || true
        rm -f "$dir/server.pid"
    fi
    ;;
*)
    echo "usage: $0 start DIR PORT PASSWORD | stop DIR | kill DIR" >&2
    exit 2
    ;;
esac
