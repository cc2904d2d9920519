# shellcheck shell=bash
# What a job in a release's testbed (ci/checks/apt-install) uses, as a user
# of the apt repository would: the repository served over HTTP by a real
# web server (lighttpd, on 127.0.0.1 at the port the check chose, in
# /work/port), from a private configuration, and stopped when the job
# ends. The job sources this file, then calls its steps one a line.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
port=$(cat /work/port)
url=http://127.0.0.1:$port
mkdir -p /work/out

# serve FOLDER: FOLDER is what the web server serves from now on, as a
# publication into the live folder would change it; the server is started
# on the first call.
server=""
serve() {
    chmod -R a+rX "$1"
    ln -sfn "$1" /srv/served
    [ -z "$server" ] || return 0
    cat >/work/lighttpd.conf <<CONF
server.document-root = "/srv/served"
server.bind = "127.0.0.1"
server.port = $port
server.username = "www-data"
server.groupname = "www-data"
server.errorlog = "/var/log/lighttpd/error.log"
# What it serves changes under it, within a second.
server.stat-cache-engine = "disable"
mimetype.assign = ( "" => "application/octet-stream" )
CONF
    # docs/packaging.md's caching, as a maintainer's server has it.
    [ ! -f /work/lighttpd-cache ] || cat /work/lighttpd-cache >>/work/lighttpd.conf
    lighttpd -D -f /work/lighttpd.conf &
    server=$!
    trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
    local i
    for ((i = 0; i < 100; i++)); do
        curl -fsS -o /dev/null "$url/stringa-archive-keyring.gpg" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "lighttpd did not answer on $url"
    cat /var/log/lighttpd/error.log
    exit 1
}

# readme LINES RELEASE: the README's lines (a file of /work) as written,
# for RELEASE in place of trixie, this server's URL and its key's
# fingerprint, as its maintainer would publish it, logged in out/LINES.log.
readme() {
    local fingerprint
    fingerprint=$(curl -fsS "$url/stringa-archive-keyring.gpg" | gpg --show-keys --with-colons |
        awk -F: '$1 == "pub" { p = 1 } p && $1 == "fpr" { print $10; p = 0 }' | head -n 1)
    sed -e "s|https://stringa.example.org/apt|$url|g" -e "s|^Suites: trixie|Suites: $2|" \
        -e "s|^fingerprint=.*|fingerprint=$fingerprint|" "/work/$1" >"/work/$1.sh"
    bash -euxo pipefail "/work/$1.sh" >"/work/out/$1.log" 2>&1 || { cat "/work/out/$1.log"; exit 1; }
}

# headers NAME PATH...: the response headers for each PATH of the server, in
# out/NAME, each after a line "PATH".
headers() {
    local name=$1 path
    shift
    for path in "$@"; do
        echo "$path"
        curl -fsS -o /dev/null -D - "$url/$path" | tr -d '\r'
    done >"/work/out/$name"
}

# update LOG: apt-get update, which must print no warning or error.
update() {
    apt-get update >"/work/out/$1" 2>&1 || true
    if grep -E '^(W|E):' "/work/out/$1"; then echo "apt-get update warned or failed ($1)"; exit 1; fi
}

# sources URI SUITE KEYRING: the repository's sources file, deb822.
sources() {
    printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' "$1" "$2" "$3" \
        >/etc/apt/sources.list.d/stringa.sources
}

# versions NAME: the versions of the repository's packages installed, in
# out/NAME.
versions() {
    dpkg-query -W -f '${Package} ${Version}\n' stringa libstringa-dev stringa-dbgsym stringa-archive-keyring 2>/dev/null \
        >"/work/out/$1" || true
}

# block NAME: the docs' block /work/NAME in place, in the file its first
# line names; unblock NAME: that file removed.
block() { cp "/work/$1" "$(sed -n '1s/^# //p' "/work/$1")"; }
unblock() { rm "$(sed -n '1s/^# //p' "/work/$1")"; }

# refused NAME SUITE KEYRING: the repository at the server's URL, as it is
# now, is refused: apt update's words in out/NAME.log, and nothing
# installed, in out/NAME-installed.
refused() {
    sources "$url" "$2" "$3"
    apt-get update >"/work/out/$1.log" 2>&1 || true
    apt-get install -y stringa >>"/work/out/$1.log" 2>&1 && echo installed >"/work/out/$1-installed" || true
    dpkg-query -W stringa >>"/work/out/$1-installed" 2>&1 || true
}
