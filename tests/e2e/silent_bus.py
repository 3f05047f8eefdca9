#!/usr/bin/env python3
"""What hangs on a D-Bus bus, for end-to-end tests; each form prints "ready" once in place, then waits for
its end without ever answering anything.

silent_bus.py socket <path>:          a socket that takes every connection and never says a word, as a bus
                                      whose daemon hangs leaves it;
silent_bus.py owner <address> <name>: a client of the bus at <address> that owns <name> and never reads
                                      what is sent to it, as a service that hangs;
silent_bus.py relay <path> <address> <n>: a socket at <path> that relays its first <n> connections to the
                                      bus at <address> and takes every later one without reading it, as a
                                      bus that answered the first looks at it and then hung."""
import os
import signal
import socket
import struct
import sys
import threading


def pad(buf, n):
    buf += b"\0" * (-len(buf) % n)


def put_string(buf, text):
    pad(buf, 4)
    data = text.encode()
    buf += struct.pack("<I", len(data)) + data + b"\0"


def put_signature(buf, text):
    buf += bytes([len(text)]) + text.encode() + b"\0"


def call_to_bus(serial, member, signature="", body=b""):
    """A method call to the bus itself (org.freedesktop.DBus), little-endian."""
    fields = bytearray()
    header = [(1, "o", "/org/freedesktop/DBus"), (2, "s", "org.freedesktop.DBus"), (3, "s", member),
              (6, "s", "org.freedesktop.DBus")]
    if signature:
        header.append((8, "g", signature))
    for code, kind, value in header:
        pad(fields, 8)
        fields += bytes([code])
        put_signature(fields, kind)
        (put_signature if kind == "g" else put_string)(fields, value)
    message = bytearray(b"l\1\0\1" + struct.pack("<III", len(body), serial, len(fields)))
    message += fields
    pad(message, 8)
    return bytes(message) + body


def unix_path(address):
    for part in address.split(";")[0].split(":", 1)[1].split(","):
        key, _, value = part.partition("=")
        if key == "path":
            return value
        if key == "abstract":
            return "\0" + value
    sys.exit("not a unix socket address: " + address)


def silent_owner(address, name):
    client = socket.socket(socket.AF_UNIX)
    client.connect(unix_path(address))
    client.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
    if not client.recv(4096).startswith(b"OK"):
        sys.exit("the bus refused the connection")
    client.sendall(b"BEGIN\r\n")
    body = bytearray()
    put_string(body, name)
    pad(body, 4)
    body += struct.pack("<I", 4)  # DBUS_NAME_FLAG_DO_NOT_QUEUE
    client.sendall(call_to_bus(1, "Hello") + call_to_bus(2, "RequestName", "su", bytes(body)))
    # Owned once the bus says so (NameAcquired, the only message back that carries the name).
    replies = b""
    while name.encode() not in replies:
        chunk = client.recv(4096)
        if not chunk:
            sys.exit("the bus closed the connection")
        replies += chunk
    print("ready", flush=True)
    signal.pause()


def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    for end in (source, sink):
        try:
            end.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def silent_socket(path, address=None, relayed=0):
    """Takes every connection at <path> and says nothing on it, but for the first <relayed>, which are relayed
    to the bus at <address>."""
    server = socket.socket(socket.AF_UNIX)
    server.bind(path)
    server.listen(64)
    print("ready", flush=True)
    taken = []
    while True:
        connection, _ = server.accept()
        if relayed <= 0:
            taken.append(connection)
            continue
        relayed -= 1
        bus = socket.socket(socket.AF_UNIX)
        bus.connect(unix_path(address))
        for source, sink in ((connection, bus), (bus, connection)):
            threading.Thread(target=pump, args=(source, sink), daemon=True).start()


if sys.argv[1] == "socket":
    silent_socket(sys.argv[2])
elif sys.argv[1] == "owner":
    silent_owner(sys.argv[2], sys.argv[3])
elif sys.argv[1] == "relay":
    silent_socket(sys.argv[2], sys.argv[3], int(sys.argv[4]))
else:
    sys.exit(__doc__)
