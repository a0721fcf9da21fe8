#!/usr/bin/env bash
# FTPS servers (pyftpdlib) on loopback for the TLS tests, each with a certificate made here:
#   start DIR   a test CA and another CA (DIR/pki), and servers whose ports go to DIR/NAME.port:
#               good        TLS required on both connections, a certificate of the CA for
#                           localhost and 127.0.0.1; the publishing account publisher/pub-s3cret
#               other-ca    the same names, from the other CA
#               wrong-name  the CA's, for other.example and 127.0.0.2
#               expired     the CA's, for the right names, ended in 2021
#               reuse       as good, but a data connection must resume the control's session
#               slow        as good, sending at 1 MiB/s
#               refuse-auth TLS-capable, but AUTH is refused (534)
#               plain       no TLS at all
#               inject, cut-record, cut-listing, cut-empty, no-close-notify
#                           scripted_ftps_server.py in that mode, with the good certificate
#               Each serves DIR/root: pub/Versions/{big.bin (1 MiB), empty.bin}. And a MariaDB
#               server of its own in DIR/mariadb, over TLS (see mariadb_server.sh).
#   serve DIR ROOT [SERVER_OPTIONS...]   the PKI, and one good server of ROOT, port in DIR/good.port
#   stop DIR    stop them and remove DIR
set -eu
mode=$1 dir=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)

# make_pki DIR: ca.pem, rogue-ca.pem and the servers' NAME.both.pem (certificate and key): good,
# rogue (rogue-ca's), wrong-name and expired.
make_pki() {
  local pki=$1
  mkdir -p "$pki"
  (
    cd "$pki"
    for ca in ca rogue-ca; do
      openssl req -x509 -newkey rsa:2048 -nodes -keyout $ca.key -out $ca.pem -days 3650 -subj "/CN=Quorvex test $ca" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
      : >$ca.index
      echo 1000 >$ca.serial
      printf '%s\n' "[ca]" "default_ca = this" "[this]" "database = $ca.index" "new_certs_dir = ." \
        "serial = $ca.serial" "default_md = sha256" "policy = any" "copy_extensions = copy" "unique_subject = no" \
        "[any]" "commonName = supplied" >$ca.cnf
    done
    leaf() {  # leaf NAME CA SAN DATES...
      local name=$1 ca=$2 san=$3
      shift 3
      openssl req -new -newkey rsa:2048 -nodes -keyout $name.key -out $name.csr -subj "/CN=Quorvex test $name" \
        -addext "subjectAltName=$san" -addext "basicConstraints=CA:FALSE" \
        -addext "extendedKeyUsage=serverAuth" 2>/dev/null
      openssl ca -batch -notext -config $ca.cnf -cert $ca.pem -keyfile $ca.key -in $name.csr -out $name.pem "$@" \
        2>/dev/null
      cat $name.pem $name.key >$name.both.pem
    }
    leaf good ca "DNS:localhost,IP:127.0.0.1" -days 30
    leaf rogue rogue-ca "DNS:localhost,IP:127.0.0.1" -days 30
    leaf wrong-name ca "DNS:other.example,IP:127.0.0.2" -days 30
    leaf expired ca "DNS:localhost,IP:127.0.0.1" -startdate 20200101000000Z -enddate 20210101000000Z
  )
}

# launch PORTFILE COMMAND...: a server in the background, awaited until it has written its port.
launch() {
  local portfile=$1
  shift
  "$@" </dev/null >>"$dir/server.log" 2>&1 &
  echo $! >>"$dir/pids"
  disown
  for _ in $(seq 1 100); do [ -s "$portfile" ] && return 0; sleep 0.1; done
  echo "a server did not start: $*"
  cat "$dir/server.log"
  exit 1
}

start_one() {  # start_one NAME SERVER_OPTIONS...
  local portfile=$dir/$1.port
  shift
  launch "$portfile" /usr/bin/python3 "$here/ftp_server.py" --root "$dir/root" --port-file "$portfile" "$@"
}

start_scripted() {  # start_scripted MODE: scripted_ftps_server.py in that mode, its port in DIR/MODE.port
  launch "$dir/$1.port" /usr/bin/python3 "$here/scripted_ftps_server.py" --root "$dir/root" \
    --port-file "$dir/$1.port" --tls-cert "$dir/pki/good.both.pem" --mode "$1"
}

stop_all() {
  [ -f "$dir/pids" ] && xargs -r kill <"$dir/pids" 2>/dev/null || true
  [ -d "$dir/mariadb" ] && bash "$here/mariadb_server.sh" stop "$dir/mariadb"
  rm -rf "$dir"
}

case $mode in
  start)
    stop_all
    mkdir -p "$dir/root/pub/Versions"
    make_pki "$dir/pki"
    head -c 1048576 /dev/urandom >"$dir/root/pub/Versions/big.bin"
    : >"$dir/root/pub/Versions/empty.bin"
    start_one good --tls-cert "$dir/pki/good.both.pem" --publisher publisher:pub-s3cret
    start_one other-ca --tls-cert "$dir/pki/rogue.both.pem"
    start_one wrong-name --tls-cert "$dir/pki/wrong-name.both.pem"
    start_one expired --tls-cert "$dir/pki/expired.both.pem"
    start_one reuse --tls-cert "$dir/pki/good.both.pem" --require-reuse
    start_one slow --tls-cert "$dir/pki/good.both.pem" --throttle 1048576
    start_one refuse-auth --tls-cert "$dir/pki/good.both.pem" --refuse-auth
    start_one plain
    for mode in inject cut-record cut-listing cut-empty no-close-notify; do start_scripted $mode; done
    bash "$here/mariadb_server.sh" start "$dir/mariadb"
    echo "FTPS servers on 127.0.0.1:$(cat "$dir"/*.port | tr '\n' ' ')"
    ;;
  serve)
    stop_all
    mkdir -p "$dir"
    ln -s "$(cd "$3" && pwd)" "$dir/root"
    make_pki "$dir/pki"
    shift 3
    start_one good --tls-cert "$dir/pki/good.both.pem" "$@"
    ;;
  stop)
    stop_all
    ;;
esac
