"""The reference download over FTPS: Python's ftplib (FTP_TLS, PROT P) fetching one file into
memory, the server's certificate checked against CA, from connect to QUIT. Prints SECONDS BYTES.
usage: ftplib_download.py HOST PORT FOLDER FILE CA"""
import ftplib
import ssl
import sys
import time


def main():
    host, port, folder, name, ca = sys.argv[1:6]
    context = ssl.create_default_context(cafile=ca)
    start = time.monotonic()
    ftp = ftplib.FTP_TLS(context=context, timeout=60)
    ftp.connect(host, int(port))
    ftp.login("quorvex", "s3cret")
    ftp.prot_p()
    ftp.cwd(folder + "Versions")
    data = bytearray()
    ftp.retrbinary("RETR " + name, data.extend, blocksize=1 << 20)
    ftp.quit()
    print("%.6f %d" % (time.monotonic() - start, len(data)))


if __name__ == "__main__":
    main()
