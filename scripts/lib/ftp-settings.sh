# Sourced by the demo, the end-to-end scenarios and the benchmarks: a quorvex.zkc for the FTP
# servers they start on loopback (ftp_server.sh: user quorvex, password s3cret, /pub/).
#   write_ftp_settings FILE PORT ZKC...   ZKC... runs zkc, natively or under Wine; FILE as it sees it
write_ftp_settings() {
  local file=$1 port=$2 setting
  shift 2
  for setting in "FTP_Host string 127.0.0.1" "FTP_Port uint16 $port" "FTP_Username string quorvex" \
                 "FTP_Password string s3cret" "Ftp_Path string /pub/"; do
    # shellcheck disable=SC2086
    "$@" set "$file" $setting >/dev/null || { echo "zkc set $setting failed" >&2; return 1; }
  done
}
