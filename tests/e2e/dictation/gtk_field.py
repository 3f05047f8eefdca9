"""GTK's side of the delivery test: a field to dictate into, the clipboard, and what another application's
text field shows, read over the accessibility bus as a screen reader reads it.

  gtk_field.py field OUT [password]  a window "GTK field" with one focused entry (a password entry with
                                     "password"); its text is written to OUT at every change; prints "ready"
  gtk_field.py clipboard             print the clipboard's text (nothing when it holds none)
  gtk_field.py copy TEXT             put TEXT on the clipboard and keep it there until killed; prints "ready"
  gtk_field.py text APP              print the text of APP's focused text field (exit 1 when there is none)
"""
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gdk, GLib, Gtk  # noqa: E402


def field(out, password):
    window = Gtk.Window(title="GTK field")
    entry = Gtk.Entry()
    entry.set_visibility(not password)
    window.add(entry)
    window.set_default_size(500, 60)

    def changed(_):
        with open(out + ".part", "w") as fh:
            fh.write(entry.get_text())
        os.rename(out + ".part", out)

    entry.connect("changed", changed)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    entry.grab_focus()

    def ready():
        print("ready", flush=True)
        return False

    GLib.idle_add(ready)
    Gtk.main()


def clipboard():
    text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
    sys.stdout.write(text or "")


def copy(text):
    Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).set_text(text, -1)
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    Gtk.main()


def focused_text(node, depth=0):
    if node is None or depth > 40:
        return None
    try:
        states = node.get_state_set()
        if states.contains(Atspi.StateType.FOCUSED) and states.contains(Atspi.StateType.EDITABLE):
            if "Text" in node.get_interfaces():
                return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
        for i in range(node.get_child_count()):
            found = focused_text(node.get_child_at_index(i), depth + 1)
            if found is not None:
                return found
    except GLib.Error:
        return None
    return None


def app_text(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and (app.get_name() or "").lower() == name.lower():
            found = focused_text(app)
            if found is not None:
                sys.stdout.write(found)
                return 0
    return 1


if __name__ == "__main__":
    command, args = sys.argv[1], sys.argv[2:]
    if command == "field":
        field(args[0], len(args) > 1 and args[1] == "password")
    elif command == "clipboard":
        clipboard()
    elif command == "copy":
        copy(args[0])
    elif command == "text":
        sys.exit(app_text(args[0]))
    else:
        sys.exit(2)
