"""An explicit FTPS server of the tests' own that misbehaves as a hostile server or an attacker on the
path would, one way per process (--mode), where a real server cannot be made to:
  inject           its 234 to AUTH TLS comes in one write with a reply of its own, sent in clear
  cut-record       a file's data connection ends inside a TLS record, without close_notify
  cut-listing      a listing's data connection ends after its first line, without close_notify
  cut-empty        a listing's data connection ends before its first byte, without close_notify
  no-close-notify  a file's data connection brings the whole file, then ends without close_notify
Otherwise it serves ROOT read-write to any account (USER, PASS, PBSZ, PROT, TYPE, CWD, PWD, SIZE,
PASV, RETR, NLST, STAT with a path, DELE, QUIT), one client at a time, and writes its port to a file once it listens."""
import argparse
import os
import socket
import ssl


class Session:
    def __init__(self, conn, context, root, mode):
        self.conn = conn
        self.control = conn
        self.context = context
        self.root = root
        self.cwd = "/"
        self.mode = mode
        self.passive = None
        self.buffer = b""

    def send(self, text):
        self.control.sendall(text.encode() + b"\r\n")

    def line(self):
        while b"\n" not in self.buffer:
            chunk = self.control.recv(4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode(errors="replace").rstrip("\r")

    def path(self, name):
        joined = os.path.normpath(os.path.join(self.cwd, name or "."))
        return os.path.join(self.root, joined.lstrip("/"))

    def run(self):
        self.send("220 scripted FTPS server")
        while True:
            line = self.line()
            if line is None:
                return
            verb, _, argument = line.partition(" ")
            handler = getattr(self, "ftp_" + verb.upper(), None)
            if handler is None:
                self.send("502 not implemented")
            elif handler(argument) is False:
                return

    def ftp_AUTH(self, _):
        if self.mode == "inject":
            self.control.sendall(b"234 AUTH TLS ok\r\n230 INJECTED in clear before TLS\r\n")
        else:
            self.send("234 AUTH TLS ok")
        try:
            self.control = self.context.wrap_socket(self.conn, server_side=True)
        except (ssl.SSLError, OSError):
            return False
        return None

    def ftp_USER(self, _):
        self.send("331 password please")

    def ftp_PASS(self, _):
        self.send("230 logged in")

    def ftp_PBSZ(self, _):
        self.send("200 PBSZ=0")

    def ftp_PROT(self, _):
        self.send("200 protection private")

    def ftp_TYPE(self, _):
        self.send("200 type set")

    def ftp_PWD(self, _):
        self.send('257 "%s"' % self.cwd)

    def ftp_CWD(self, argument):
        target = os.path.normpath(os.path.join(self.cwd, argument))
        if os.path.isdir(os.path.join(self.root, target.lstrip("/"))):
            self.cwd = target
            self.send("250 folder changed")
        else:
            self.send("550 no such folder")

    def ftp_SIZE(self, argument):
        path = self.path(argument)
        if os.path.isfile(path):
            self.send("213 %d" % os.path.getsize(path))
        else:
            self.send("550 no such file")

    def ftp_DELE(self, argument):
        path = self.path(argument)
        if os.path.isfile(path):
            os.remove(path)
            self.send("250 deleted")
        else:
            self.send("550 no such file")

    def ftp_PASV(self, _):
        if self.passive:
            self.passive.close()
        self.passive = socket.socket()
        self.passive.bind(("127.0.0.1", 0))
        self.passive.listen(1)
        port = self.passive.getsockname()[1]
        self.send("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))

    def ftp_RETR(self, argument):
        path = self.path(argument)
        if not os.path.isfile(path):
            self.send("550 no such file")
            return
        with open(path, "rb") as f:
            data = f.read()
        cut = {"cut-record": "inside-record", "no-close-notify": "after-all"}.get(self.mode)
        self.transfer(data, cut)

    def ftp_NLST(self, _):
        folder = self.path("")
        names = sorted(os.listdir(folder))
        if self.mode == "cut-empty":
            self.transfer(b"", "after-all")
        elif self.mode == "cut-listing":
            # The first line, then an end that anyone on the path could have made.
            self.transfer((names[0] + "\r\n").encode() if names else b"", "after-all")
        else:
            self.transfer("".join(n + "\r\n" for n in names).encode(), None)

    def ftp_STAT(self, argument):
        folder = self.path(argument)
        if not argument or not os.path.isdir(folder):
            self.send("501 a folder, please")
            return
        lines = ["213-Status of %s:" % argument] + [" " + n for n in sorted(os.listdir(folder))] + ["213 End of status."]
        self.send("\r\n".join(lines))

    def ftp_QUIT(self, _):
        self.send("221 bye")
        return False

    # The data connection: TLS through memory buffers, so that what goes on the wire, and where it
    # ends, is ours to choose. cut: None (close_notify), "after-all" (the data, then the connection's
    # end) or "inside-record" (the connection ends halfway through the data's last record).
    def transfer(self, data, cut):
        if not self.passive:
            self.send("425 use PASV first")
            return
        self.send("150 opening data connection")
        conn, _ = self.passive.accept()
        self.passive.close()
        self.passive = None
        incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = self.context.wrap_bio(incoming, outgoing, server_side=True)
        try:
            while True:
                try:
                    tls.do_handshake()
                    break
                except ssl.SSLWantReadError:
                    conn.sendall(outgoing.read())
                    chunk = conn.recv(65536)
                    if not chunk:
                        raise OSError("the client left during the handshake")
                    incoming.write(chunk)
            conn.sendall(outgoing.read())
            tls.write(data)
            wire = outgoing.read()
            if cut == "inside-record":
                conn.sendall(wire[: len(wire) - max(1, min(len(wire) // 2, 1000))])
            else:
                conn.sendall(wire)
            if cut is None:
                try:
                    tls.unwrap()
                except ssl.SSLWantReadError:
                    pass
                conn.sendall(outgoing.read())
        except (ssl.SSLError, OSError):
            conn.close()
            self.send("426 transfer failed")
            return
        conn.close()
        self.send("226 transfer complete")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--tls-cert", required=True, help="the server's certificate and key, PEM")
    parser.add_argument("--mode", required=True, choices=["inject", "cut-record", "cut-listing", "cut-empty", "no-close-notify"])
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(args.tls_cert)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    while True:
        conn, _ = listener.accept()
        conn.settimeout(30)
        try:
            Session(conn, context, args.root, args.mode).run()
        except (OSError, ssl.SSLError, UnicodeError):
            pass
        finally:
            conn.close()


if __name__ == "__main__":
    main()
