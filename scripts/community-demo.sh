#!/bin/sh
# Tries the player community locally: starts the community server (its database and uploads in
# a folder of the user's data, seeded with the demo community on the first start) and the
# publisher's server on 127.0.0.1, then kelmora pointed at both with the community switched on
# for game 1. Both servers stop when kelmora ends. Arguments go to kelmora, but for --sandbox:
# the community's test mode, with a second community server (database sandbox.db, request log
# sandbox-requests.log, seeded alike) as its test server.
#
#   scripts/community-demo.sh                      # a window
#   scripts/community-demo.sh --sandbox --play sandbox_coast.tmm
#   scripts/community-demo.sh --headless --frames 600 --script s.txt
#
# KELMORA_BIN: the folder of kelmora, community-server and publisher-server (default: the first
# of build/release/bin and build/test/bin that holds all three).
# KELMORA_COMMUNITY_DEMO: the folder of the demo's database, uploads and server output (default:
# $XDG_DATA_HOME/kelmora/community-demo, else ~/.local/share/kelmora/community-demo).
set -eu

usage() {
    cat <<'EOF'
usage: scripts/community-demo.sh [--sandbox] [KELMORA-OPTION ...]

Starts the community server and the publisher's server on 127.0.0.1, then kelmora pointed at
both with the community switched on for game 1; both servers stop when kelmora ends. The
options go to kelmora (kelmora --help lists them), but for:

  --sandbox   the community's test mode, with a second community server as its test server
  --help      show this text

KELMORA_BIN: the folder of kelmora, community-server and publisher-server (default: the first
of build/release/bin and build/test/bin that holds all three).
KELMORA_COMMUNITY_DEMO: the folder of the demo's database, uploads and server output (default:
$XDG_DATA_HOME/kelmora/community-demo, else ~/.local/share/kelmora/community-demo).
EOF
}

# --help anywhere shows the usage; nothing starts.
for arg; do
    case $arg in
    --help | -h)
        usage
        exit 0
        ;;
    esac
done

root=$(cd "$(dirname "$0")/.." && pwd)

sandbox=
for arg; do
    shift
    if [ "$arg" = --sandbox ]; then
        sandbox=1
        continue
    fi
    set -- "$@" "$arg"
done

bin=${KELMORA_BIN:-}
if [ -z "$bin" ]; then
    for candidate in "$root/build/release/bin" "$root/build/test/bin"; do
        if [ -x "$candidate/kelmora" ] && [ -x "$candidate/community-server" ] && [ -x "$candidate/publisher-server" ]; then
            bin=$candidate
            break
        fi
    done
fi
if [ -z "$bin" ] || [ ! -x "$bin/kelmora" ] || [ ! -x "$bin/community-server" ] || [ ! -x "$bin/publisher-server" ]; then
    echo "community-demo: kelmora, community-server and publisher-server not found; build them or set KELMORA_BIN" >&2
    exit 2
fi

data=${KELMORA_COMMUNITY_DEMO:-${XDG_DATA_HOME:-$HOME/.local/share}/kelmora/community-demo}
mkdir -p "$data"
chmod 700 "$data"

community_pid=
publisher_pid=
sandbox_pid=
stop_servers() {
    for pid in $community_pid $publisher_pid $sandbox_pid; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $community_pid $publisher_pid $sandbox_pid; do
        wait "$pid" 2>/dev/null || true
    done
}
trap stop_servers EXIT
trap 'exit 130' INT TERM

# The URL a server prints on its first line (at most KELMORA_DEMO_WAIT seconds, 60 by default:
# sanitizer builds on a busy machine start slowly).
url_of() {
    deadline=$(($(date +%s) + ${KELMORA_DEMO_WAIT:-60}))
    while [ "$(date +%s)" -lt $deadline ]; do
        url=$(grep -o 'http://127.0.0.1:[0-9]*' "$1" 2>/dev/null | head -n 1 || true)
        if [ -n "$url" ]; then
            echo "$url"
            return 0
        fi
        sleep 0.1
    done
    echo "community-demo: no URL from $2 (see $1)" >&2
    return 1
}

# The seed is loaded only into an empty database: later starts keep what was added.
"$bin/community-server" --db "$data/community.db" --seed "$root/tools/community-server/seed/demo.seed" \
    --log "$data/requests.log" > "$data/community-server.out" 2>&1 &
community_pid=$!
"$bin/publisher-server" > "$data/publisher-server.out" 2>&1 &
publisher_pid=$!
if [ -n "$sandbox" ]; then
    "$bin/community-server" --db "$data/sandbox.db" --seed "$root/tools/community-server/seed/demo.seed" \
        --log "$data/sandbox-requests.log" > "$data/sandbox-server.out" 2>&1 &
    sandbox_pid=$!
fi

community_url=$(url_of "$data/community-server.out" community-server)
publisher_url=$(url_of "$data/publisher-server.out" publisher-server)
if [ -n "$sandbox" ]; then
    sandbox_url=$(url_of "$data/sandbox-server.out" "community-server (sandbox)")
    echo "community-demo: community $community_url, test server $sandbox_url (test mode), publisher $publisher_url, data in $data"
    set -- --community-test-host "$sandbox_url" --online-param nubo4_community_always_use_sandbox=on "$@"
else
    echo "community-demo: community $community_url, publisher $publisher_url, data in $data"
fi

status=0
"$bin/kelmora" --community-host "$community_url" --publisher-server "$publisher_url" \
    --online-param nubo4_community_gameid=1 "$@" || status=$?
exit $status
