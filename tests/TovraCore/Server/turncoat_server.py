"""turncoat_server.py FIRST LATER: greets like a MySQL server, and prints its port and then what each client reveals.

Its first handshake uses the certificate and key in the file FIRST and all others those in LATER; "none" offers no TLS.
"""
import socket
import ssl
import struct
import sys


def greeting(offers_tls):
    capabilities = 0xFFFF if offers_tls else 0xF7FF
    body = (b"\x0a8.0.0\0" + b"\1\0\0\0" + b"12345678\0" + struct.pack("<HBHHB", capabilities, 45, 2, 0xFF, 21)
            + b"\0" * 10 + b"123456789012\0mysql_native_password\0")
    return struct.pack("<I", len(body)) + body


listener = socket.create_server(("127.0.0.1", 0))
print(listener.getsockname()[1], flush=True)
certificate = sys.argv[1]
while True:
    client = listener.accept()[0]
    try:
        client.sendall(greeting(certificate != "none"))
        if certificate != "none":
            client.recv(36, socket.MSG_WAITALL)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(certificate)
            context.sni_callback = lambda _socket, name, _context: print("name", name, flush=True)
            client = context.wrap_socket(client, server_side=True)
            certificate = sys.argv[2]
        print("login" if client.recv(1000) else "nothing", flush=True)
    except OSError:
        print("nothing", flush=True)
    client.close()
