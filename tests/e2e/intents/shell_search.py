#!/usr/bin/python3
"""A search provider's answers taken as the GNOME Shell overview takes them, over the session bus.

  shell_search.py find TERM...   the result set for the terms, one identifier a line
  shell_search.py show ID...     the results the overview shows for those identifiers, one "ID<TAB>name"
                                 a line, in the order given; exits 1 with the reason when it shows none

The overview asks for the metas of the results it is about to show and pairs them with the identifiers it
asked for by their place: the i-th meta makes the i-th result. It shows none of the batch when the call
fails, when the count differs from the count asked, or when any meta lacks its name or identifier; a result
opens the note its meta names, so a meta of another identifier shows and opens another note.
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

BUS_NAME = "com.corvella.app"
PATH = "/com/corvella/app/SearchProvider"
INTERFACE = "org.gnome.Shell.SearchProvider2"


def call(method, arguments, reply_type):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = bus.call_sync(BUS_NAME, PATH, INTERFACE, method, arguments, GLib.VariantType(reply_type),
                          Gio.DBusCallFlags.NONE, 20000, None)
    return reply.unpack()[0]


def find(terms):
    for identifier in call("GetInitialResultSet", GLib.Variant("(as)", (terms,)), "(as)"):
        print(identifier)
    return 0


def show(asked):
    try:
        metas = call("GetResultMetas", GLib.Variant("(as)", (asked,)), "(aa{sv})")
    except GLib.Error as error:
        # The overview logs the error and goes on with no metas at all.
        print(f"error from the provider: {error.message}", file=sys.stderr)
        metas = []
    if len(metas) != len(asked):
        print(f"dropped: wrong number of result metas: expected {len(asked)} but got {len(metas)}", file=sys.stderr)
        return 1
    if any(not meta.get("name") or not meta.get("id") for meta in metas):
        print("dropped: a result meta without its name or identifier", file=sys.stderr)
        return 1
    for identifier, meta in zip(asked, metas):
        if str(meta["id"]) != identifier:
            print(f"the result for {identifier} shows and opens {meta['id']} ({meta['name']})", file=sys.stderr)
            return 1
        print(f"{identifier}\t{meta['name']}")
    return 0


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("find", "show"):
        print(__doc__, file=sys.stderr)
        return 2
    return (find if sys.argv[1] == "find" else show)(sys.argv[2:])


if __name__ == "__main__":
    sys.exit(main())
