#!/usr/bin/env bash
# A private MariaDB server on loopback for the tests, with its own data folder and a free port.
#   start DIR [PORT]   set up DIR, start the server (on PORT, or a free one), create the account
#                      and the versions table, write the port to DIR/port
#   bare DIR [CERT KEY]   set up DIR and start the server as mariadb-install-db leaves it,
#               anonymous accounts included, offering TLS with CERT and KEY when given; root logs
#               in through DIR/sock; the port goes to DIR/port
#   stop DIR    stop the server and remove DIR
# The account "quorvex" (password "quorvex") owns the database "quorvex"; the account
# "quorvex_admin" (password "admin") may change everything, for the tests' own set-up. The server
# offers TLS with a certificate made here, whose SHA-1 fingerprint goes to DIR/fingerprint; the
# account "quorvex_tls" (password "Tl-4mQ-z8") may log in only over TLS.
set -eu
mode=$1 dir=$(realpath -m "$2")
stop_server() {
  [ -f "$dir/pid" ] || return 0
  local pid
  pid=$(cat "$dir/pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
}
# A fresh data folder and the server on $port, answering on its socket; says why when not.
launch_server() {
  stop_server
  rm -rf "$dir"
  mkdir -p "$dir"
  mariadb-install-db --no-defaults --datadir="$dir/data" --user=root --auth-root-authentication-method=normal \
    >"$dir/install.log" 2>&1 || { echo "setting up the data folder failed:"; tail -n 20 "$dir/install.log"; return 1; }
  local ssl_cert=${given_cert:-$dir/server.pem} ssl_key=${given_key:-$dir/server.key}
  if [ -z "${given_cert:-}" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$ssl_key" -out "$ssl_cert" -days 30 \
      -subj "/CN=Quorvex test database" -addext "subjectAltName=IP:127.0.0.1" 2>/dev/null
  fi
  openssl x509 -in "$ssl_cert" -noout -fingerprint -sha1 | sed 's/^.*=//' >"$dir/fingerprint"
  mariadbd --no-defaults --datadir="$dir/data" --user=root --port="$port" --bind-address=127.0.0.1 \
    --ssl-cert="$ssl_cert" --ssl-key="$ssl_key" \
    --socket="$dir/sock" --pid-file="$dir/pid" --skip-log-bin --log-error="$dir/error.log" \
    </dev/null >"$dir/server.log" 2>&1 &
  disown
  for _ in $(seq 1 300); do
    [ -S "$dir/sock" ] && mariadb --no-defaults -S "$dir/sock" -uroot -e 'SELECT 1' >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the server did not start on port $port:"; tail -n 30 "$dir/error.log" "$dir/server.log"
  return 1
}
# On a busy machine starting can fail for a moment: three tries, each on a free port unless the
# caller named one.
launch_on_a_port() {
  for attempt in 1 2 3; do
    port=${1:-$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
    launch_server && return 0
    echo "MariaDB did not start (attempt $attempt)"
    sleep 2
  done
  exit 1
}
case $mode in
  bare)
    if [ -n "${3:-}" ]; then given_cert=$(realpath "$3") given_key=$(realpath "$4"); fi
    launch_on_a_port
    echo "$port" > "$dir/port"
    ;;
  start)
    launch_on_a_port "${3:-}"
    mariadb --no-defaults -S "$dir/sock" -uroot <<'SQL'
DELETE FROM mysql.global_priv WHERE User = '';
FLUSH PRIVILEGES;
CREATE DATABASE quorvex;
CREATE TABLE quorvex.versions (version BIGINT);
CREATE USER 'quorvex'@'localhost' IDENTIFIED BY 'quorvex';
CREATE USER 'quorvex'@'127.0.0.1' IDENTIFIED BY 'quorvex';
CREATE USER 'quorvex'@'%' IDENTIFIED BY 'quorvex';
GRANT SELECT ON quorvex.* TO 'quorvex'@'localhost', 'quorvex'@'127.0.0.1', 'quorvex'@'%';
CREATE USER 'quorvex_admin'@'127.0.0.1' IDENTIFIED BY 'admin';
CREATE USER 'quorvex_admin'@'localhost' IDENTIFIED BY 'admin';
GRANT ALL ON *.* TO 'quorvex_admin'@'127.0.0.1', 'quorvex_admin'@'localhost';
CREATE USER 'quorvex_reader'@'127.0.0.1' IDENTIFIED BY 'Rd-7f3kQ-x9';
GRANT SELECT ON quorvex.* TO 'quorvex_reader'@'127.0.0.1';
INSTALL SONAME 'auth_ed25519';
CREATE USER 'quorvex_ed25519'@'127.0.0.1' IDENTIFIED VIA ed25519 USING PASSWORD('Ed-7q2w');
GRANT SELECT ON quorvex.* TO 'quorvex_ed25519'@'127.0.0.1';
CREATE USER 'quorvex_tls'@'127.0.0.1' IDENTIFIED BY 'Tl-4mQ-z8' REQUIRE SSL;
GRANT SELECT ON quorvex.* TO 'quorvex_tls'@'127.0.0.1';
SQL
    echo "$port" > "$dir/port"
    echo "MariaDB on 127.0.0.1:$port"
    ;;
  stop)
    stop_server
    rm -rf "$dir"
    ;;
esac
