#!/usr/bin/python3
# A flood of captures over the session bus, as a script's loop sends them: every call is sent before any
# answer is read. Prints "sent" once all are on their way, then one line per answer as it arrives:
# "<text>\tkept" for a capture answered as kept, "<text>\t<error or other answer>" otherwise. Ends once
# every call is answered or failed (the application gone fails the rest at once).
#   capture_flood.py <count> <token prefix>: the texts are "<prefix>NNNN flood capture"
#   capture_flood.py --again <file>: the texts are the file's lines (a caller sending again what failed)
import sys

from gi.repository import Gio, GLib

if sys.argv[1] == "--again":
    with open(sys.argv[2], encoding="utf-8") as f:
        texts = [line.rstrip("\n") for line in f if line.strip()]
else:
    count, prefix = int(sys.argv[1]), sys.argv[2]
    texts = [f"{prefix}{i:04d} flood capture" for i in range(count)]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
loop = GLib.MainLoop()
left = len(texts)


def answered(connection, result, text):
    global left
    try:
        reply = connection.call_finish(result).unpack()
        line = "kept" if "Kept it in your notes." in str(reply) else "answered " + str(reply)
    except GLib.Error as e:
        line = "error " + (Gio.DBusError.get_remote_error(e) or "") + " " + e.message.replace("\n", " ")
    print(f"{text}\t{line}", flush=True)
    left -= 1
    if left == 0:
        loop.quit()


for text in texts:
    bus.call("com.corvella.app", "/com/corvella/app", "com.corvella.app.Intents", "CaptureNote",
             GLib.Variant("(ss)", (text, "")), None, Gio.DBusCallFlags.NONE, 120000, None, answered, text)
bus.flush_sync(None)
print("sent", flush=True)
if left:
    loop.run()
