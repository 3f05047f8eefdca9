"""Sends <count> CaptureNote calls to the running application at once over the session bus, sends it
SIGTERM <delay> seconds after the last one, and prints the text of every capture answered as kept, one a
line, once every call has its answer or error."""
import os
import signal
import sys
import uuid

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

count, delay, pid = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
app = bus.get_object("com.corvella.app", "/com/corvella/app", introspect=False)
loop = GLib.MainLoop()
nonce = uuid.uuid4().hex[:8]
left = count
kept = []


def answered(text):
    def on_reply(*reply):
        global left
        if "Kept it in your notes." in str(reply):
            kept.append(text)
        left -= 1
        if left == 0:
            loop.quit()

    def on_error(error):
        global left
        left -= 1
        if left == 0:
            loop.quit()

    return on_reply, on_error


for i in range(count):
    text = f"flood {nonce} {i:04d} end"
    on_reply, on_error = answered(text)
    app.CaptureNote(text, "", dbus_interface="com.corvella.app.Intents", reply_handler=on_reply,
                    error_handler=on_error, timeout=60)
# Flushed to the bus before the clock starts.
bus.flush()
GLib.timeout_add(int(delay * 1000), lambda: os.kill(pid, signal.SIGTERM) and False)
GLib.timeout_add(90_000, loop.quit)
loop.run()
sys.stdout.write("".join(text + "\n" for text in kept))
sys.stderr.write(f"{len(kept)} of {count} answered as kept, {left} unanswered\n")
