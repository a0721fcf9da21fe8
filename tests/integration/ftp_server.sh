#!/usr/bin/env bash
# Real FTP servers (pyftpdlib) on loopback for the interop tests, with their own folder:
#   start DIR   files DIR/root/pub/Versions/{big.bin (6 MiB), empty.bin}; a plain server whose
#               port goes to DIR/port and one throttled to 1 MiB/s, port in DIR/slow-port
#   serve DIR ROOT [BYTES_PER_SECOND]   serve ROOT only, port in DIR/port (for the demo)
#   publish DIR ROOT [SERVER_OPTIONS...]   serve ROOT, port in DIR/port, with the reading account
#               quorvex/s3cret and the publishing account publisher/pub-s3cret
#   stop DIR    stop both and remove DIR
# Each server appends the files it sent to DIR/transfers.log.
set -eu
mode=$1 dir=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
start_one() {  # start_one PORTFILE [--throttle N]
  local portfile=$1; shift
  /usr/bin/python3 "$here/ftp_server.py" --root "$dir/root" --port-file "$portfile" --transfer-log "$dir/transfers.log" "$@" \
    </dev/null >>"$dir/server.log" 2>&1 &
  echo $! >> "$dir/pids"
  disown
  for _ in $(seq 1 100); do [ -s "$portfile" ] && return 0; sleep 0.1; done
  echo "the FTP server did not start:"; cat "$dir/server.log"; exit 1
}
case $mode in
  start)
    [ -f "$dir/pids" ] && xargs -r kill <"$dir/pids" 2>/dev/null || true
    rm -rf "$dir"
    mkdir -p "$dir/root/pub/Versions"
    /usr/bin/python3 -c "import random,sys; r=random.Random(7); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range(6*1024*1024)))" \
      > "$dir/root/pub/Versions/big.bin"
    : > "$dir/root/pub/Versions/empty.bin"
    start_one "$dir/port"
    start_one "$dir/slow-port" --throttle 1048576
    echo "FTP servers on 127.0.0.1:$(cat "$dir/port") and (throttled) :$(cat "$dir/slow-port")"
    ;;
  serve)
    [ -f "$dir/pids" ] && xargs -r kill <"$dir/pids" 2>/dev/null || true
    rm -rf "$dir"
    mkdir -p "$dir"
    ln -s "$(cd "$3" && pwd)" "$dir/root"
    if [ -n "${4:-}" ]; then start_one "$dir/port" --throttle "$4"; else start_one "$dir/port"; fi
    ;;
  publish)
    [ -f "$dir/pids" ] && xargs -r kill <"$dir/pids" 2>/dev/null || true
    rm -rf "$dir"
    mkdir -p "$dir"
    ln -s "$(cd "$3" && pwd)" "$dir/root"
    shift 3
    start_one "$dir/port" --publisher publisher:pub-s3cret "$@"
    ;;
  stop)
    [ -f "$dir/pids" ] && xargs -r kill <"$dir/pids" 2>/dev/null || true
    rm -rf "$dir"
    ;;
esac
