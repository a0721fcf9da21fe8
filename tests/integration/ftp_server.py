"""A real FTP server (pyftpdlib) for interop tests: serves a folder on 127.0.0.1 and a free
port, optionally throttled, and writes the port to a file once it listens."""
import argparse
import logging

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
    args = parser.parse_args()

    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = None
    if args.throttle:
        class Throttled(ThrottledDTPHandler):
            write_limit = args.throttle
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
