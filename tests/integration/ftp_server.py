"""A real FTP server (pyftpdlib) for interop tests: serves a folder on 127.0.0.1 and a free
port, optionally throttled, and writes the port to a file once it listens. A publishing account
may write; the server can be made to keep existing names on RNTO, as some servers do, and to drop
a connection at its N-th command that changes files, as a client that dies there would leave it."""
import argparse
import logging
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--user", default="quorvex")
    parser.add_argument("--password", default="s3cret")
    parser.add_argument("--throttle", type=int, default=0, help="bytes per second sent, 0 for no limit")
    parser.add_argument("--upload-throttle", type=int, default=0, help="bytes per second received, 0 for no limit")
    parser.add_argument("--publisher", help="USER:PASSWORD of an account that may write")
    parser.add_argument("--keep-names", action="store_true", help="RNTO onto an existing name fails")
    parser.add_argument("--transfer-log", help="a file to which each file sent is appended: RETR NAME BYTES, and "
                                                 "INCOMPLETE for one cut short")
    parser.add_argument("--drop-at-file", help="a file holding N: each connection ends at its N-th STOR, RNFR, RNTO "
                                               "or DELE, before acting on it (0: never)")
    parser.add_argument("--tls-cert", help="a PEM file with the server's certificate and key: explicit FTPS, "
                                           "required on both connections")
    parser.add_argument("--require-reuse", action="store_true",
                        help="a data connection that does not resume the control connection's TLS session is "
                             "refused (522), as vsftpd's require_ssl_reuse does")
    parser.add_argument("--refuse-auth", action="store_true", help="answer AUTH with 534, as a server whose policy "
                                                                    "forbids TLS")
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")
    if args.publisher:
        user, password = args.publisher.split(":", 1)
        authorizer.add_user(user, password, args.root, perm="elradfmw")

    base = FTPHandler
    if args.tls_cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler

    class Handler(base):
        changes = 0

        def ftp_AUTH(self, line):
            if args.refuse_auth:
                self.respond("534 Request denied for policy reason.")
                return None
            return super().ftp_AUTH(line)

        def pre_process_command(self, line, cmd, arg):
            if args.drop_at_file and cmd in ("STOR", "RNFR", "RNTO", "DELE"):
                self.changes += 1
                with open(args.drop_at_file) as f:
                    drop_at = int(f.read().strip() or 0)
                if self.changes == drop_at:
                    self.close()
                    return None
            return super().pre_process_command(line, cmd, arg)

        def record_transfer(self, path, whole):
            if args.transfer_log:
                with open(args.transfer_log, "a") as f:
                    f.write("RETR %s %d%s\n" % (os.path.basename(path), os.path.getsize(path), "" if whole else " INCOMPLETE"))

        def on_file_sent(self, file):
            self.record_transfer(file, True)

        def on_incomplete_file_sent(self, file):
            self.record_transfer(file, False)

        def ftp_RNTO(self, path):
            if args.keep_names and self._rnfr and os.path.exists(path):
                self._rnfr = None
                self.respond("553 Destination file exists.")
                return None
            return super().ftp_RNTO(path)

    handler = Handler
    handler.authorizer = authorizer
    if args.tls_cert:
        handler.certfile = args.tls_cert
        handler.tls_control_required = True
        handler.tls_data_required = True
    if args.require_reuse:
        from OpenSSL._util import lib
        from pyftpdlib.handlers import TLS_DTPHandler

        class ReusingDTPHandler(TLS_DTPHandler):
            def handle_ssl_established(self):
                if not lib.SSL_session_reused(self.socket._ssl):
                    self.cmd_channel.respond("522 SSL connection failed: session reuse required")
                    self.close()

        handler.dtp_handler = ReusingDTPHandler
    handler.passive_ports = None
    if args.throttle or args.upload_throttle:
        bases = (ThrottledDTPHandler,)
        if args.tls_cert:
            from pyftpdlib.handlers import TLS_DTPHandler
            bases += (TLS_DTPHandler,)

        class Throttled(*bases):
            write_limit = args.throttle
            read_limit = args.upload_throttle
        handler.dtp_handler = Throttled
    server = FTPServer(("127.0.0.1", 0), handler)
    port = server.socket.getsockname()[1]
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(port))
    import os
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
