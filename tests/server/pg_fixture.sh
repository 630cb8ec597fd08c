#!/usr/bin/env bash
# A private PostgreSQL server for the tests: start DIR PORT | stop DIR.
# initdb into DIR, listening on 127.0.0.1:PORT and a socket in DIR; as root the server runs as the
# unprivileged user nobody. Local connections are trusted, except for the user kolmary_heslo, which
# must give the password "spravne-heslo" (for the tests of a wrong password).
set -euo pipefail
action=$1
dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
as() {
    if [[ $(id -u) == 0 ]]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}
case "$action" in
start)
    port=$3
    if [[ -f "$dir/data/postmaster.pid" ]]; then
        as "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    [[ $(id -u) == 0 ]] && chown nobody "$dir"
    as "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    cat >"$dir/data/pg_hba.conf" <<HBA
local all all trust
host all kolmary_heslo 127.0.0.1/32 scram-sha-256
host all all 127.0.0.1/32 trust
HBA
    as "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null
    as "$bin/psql" -h 127.0.0.1 -p "$port" -U postgres -d postgres -q \
        -c "CREATE USER kolmary_heslo PASSWORD 'spravne-heslo' CREATEDB" >/dev/null
    echo "server on 127.0.0.1:$port"
    ;;
stop)
    as "$bin/pg_ctl" -D "$dir/data" -m fast stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
esac
