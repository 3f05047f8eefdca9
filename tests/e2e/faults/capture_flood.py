#!/usr/bin/python3
# A flood of captures over the session bus, as a script's loop sends them: every call is sent before any
# answer is read. Prints "sent" once all are on their way, then one line per answer as it arrives:
# "<text>\tkept" for a capture answered as kept, "<text>\t<error or other answer>" otherwise. Ends once
# every call is answered or failed (the application gone fails the rest at once).
#   capture_flood.py <count> <token prefix>: the texts are "<prefix>NNNN flood capture"
import sys

from gi.repository import Gio, GLib

count, prefix = int(sys.argv[1]), sys.argv[2]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
loop = GLib.MainLoop()
left = count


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


for i in range(count):
    text = f"{prefix}{i:04d} flood capture"
    bus.call("com.corvella.app", "/com/corvella/app", "com.corvella.app.Intents", "CaptureNote",
             GLib.Variant("(ss)", (text, "")), None, Gio.DBusCallFlags.NONE, 120000, None, answered, text)
bus.flush_sync(None)
print("sent", flush=True)
loop.run()
