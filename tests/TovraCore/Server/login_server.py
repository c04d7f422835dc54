"""login_server.py PLUGIN SWITCH TLS KEYFILE [PASSWORD]: greets one client like a MySQL server and prints what it learns.

It greets with the login plugin PLUGIN and, unless SWITCH is "none", switches the client to that plugin. With SWITCH
"bare" it sends the oldest switch request, a lone 0xFE that asks for mysql_old_password. With SWITCH
"fast" it lets a caching_sha2_password client in by its scramble, if that proves PASSWORD, and refuses every statement. TLS "offer"
offers TLS with the key and certificate in KEYFILE; "none" offers none. It prints its port, then one line
"<step> <hex>" for each packet it receives ("rsa" for what it decrypted with its key), and "end" once the client is
done. It asks for the full password wherever a plugin has a way to, and hands out its own public key when asked.
"""
import socket
import ssl
import struct
import hashlib
import subprocess
import sys

plugin, switch, tls, key_file = sys.argv[1:5]
password = sys.argv[5].encode() if len(sys.argv) > 5 else b""
scrambles = [b"abcdefghij0123456789", b"ZYXWVUTSRQ9876543210"]


class Link:
    def __init__(self, connection):
        self.connection = connection
        self.sequence = 0

    def send(self, payload):
        self.connection.sendall(struct.pack("<I", len(payload))[:3] + bytes([self.sequence & 0xFF]) + payload)
        self.sequence += 1

    def receive(self):
        header = self.exactly(4)
        self.sequence = header[3] + 1
        return self.exactly(int.from_bytes(header[:3], "little"))

    def exactly(self, count):
        data = b""
        while len(data) < count:
            chunk = self.connection.recv(count - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data


def greeting(offers_tls):
    capabilities = 0xFFFF if offers_tls else 0xF7FF
    scramble = scrambles[0]
    return (b"\x0a8.0.36\0" + b"\1\0\0\0" + scramble[:8] + b"\0" + struct.pack("<HBHHB", capabilities, 45, 2, 0xFF, 21)
            + b"\0" * 10 + scramble[8:] + b"\0" + plugin.encode() + b"\0")


def login_data(response):
    """The plugin's part of a handshake response."""
    capabilities = int.from_bytes(response[:4], "little")
    rest = response[32:]
    rest = rest[rest.index(b"\0") + 1:]
    if capabilities & 0x200000 or capabilities & 0x8000:
        return rest[1:1 + rest[0]]
    return rest[:rest.index(b"\0")]


def public_key():
    return subprocess.run(["openssl", "pkey", "-in", key_file, "-pubout"], check=True, capture_output=True).stdout


def decrypted(blob, scramble):
    plain = subprocess.run(["openssl", "pkeyutl", "-decrypt", "-inkey", key_file, "-pkeyopt",
                            "rsa_padding_mode:oaep"], input=blob, capture_output=True).stdout
    return bytes(byte ^ scramble[at % len(scramble)] for at, byte in enumerate(plain))


def report(step, payload):
    print(step, payload.hex(), flush=True)


def fast_proof(scramble):
    once = hashlib.sha256(password).digest()
    mix = hashlib.sha256(hashlib.sha256(once).digest() + scramble).digest()
    return bytes(a ^ b for a, b in zip(once, mix))


def serve_statements(link):
    while True:
        link.receive()
        link.send(b"\xff\x28\x04#42000Statements are refused here")


def converse(link):
    link.send(greeting(tls == "offer"))
    answer = link.receive()
    if tls == "offer" and len(answer) == 32 and int.from_bytes(answer[:4], "little") & 0x800:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(key_file)
        link.connection = context.wrap_socket(link.connection, server_side=True)
        answer = link.receive()
    report("greeting", answer)
    answer = login_data(answer)

    current, scramble = plugin, scrambles[0]
    if switch == "fast":
        if answer != fast_proof(scramble):
            link.send(b"\xff\x15\x04#28000Wrong scramble")
            return
        link.send(b"\x01\x03")
        link.send(b"\x00\x00\x00\x02\x00\x00\x00")
        serve_statements(link)
    if switch not in ("none", "fast"):
        current, scramble = switch, scrambles[1]
        data = {"dialog": b"\x04Password: ", "client_ed25519": scramble + scramble[:12]}.get(switch, scramble + b"\0")
        link.send(b"\xfe" if switch == "bare" else b"\xfe" + switch.encode() + b"\0" + data)
        answer = link.receive()
        report("switch", answer)

    if current == "caching_sha2_password":
        link.send(b"\x01\x04")
        answer = link.receive()
        report("full", answer)
    if current == "dialog" and switch == "none":
        link.send(b"\x01\x04Password: ")
        report("dialog", link.receive())
    if current in ("caching_sha2_password", "sha256_password") and answer in (b"\x01", b"\x02"):
        link.send(b"\x01" + public_key())
        answer = link.receive()
        report("encrypted", answer)
        report("rsa", decrypted(answer, scramble))
    link.send(b"\xff\x15\x04#28000Access denied by the test server")


listener = socket.create_server(("127.0.0.1", 0))
print(listener.getsockname()[1], flush=True)
client = listener.accept()[0]
try:
    converse(Link(client))
except (EOFError, OSError):
    pass
print("end", flush=True)
