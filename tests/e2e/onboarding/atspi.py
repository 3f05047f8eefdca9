"""Reads and presses the application's controls through the accessibility bus, as assistive
technology would. Each command looks only at objects that are showing and enabled, so a slide that
is leaving (disabled while it fades) is never pressed.

  atspi.py press NAME [NAME...]  press the one control with one of the names; exit 1 when there
                                 is none, or more than one
  atspi.py checked NAME          exit 0 when a control with the name is checked, 1 otherwise
  atspi.py describe NAME         print the description of the control with the name
  atspi.py has NAME              exit 0 when a control with the name is showing
  atspi.py centre NAME           print the screen position of the control's centre ("x y")
  atspi.py dump                  print the tree (for looking at a failure)
  atspi.py stalls                until killed, ask the application about its windows every 50 ms
                                 from its first window on, and print each new longest time between
                                 two answers (less the 50 ms) in seconds: its main thread answers,
                                 so the last line is that thread's longest stall so far
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

APP = "Corvella"


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == APP:
            return app
    return None


def live(node, states):
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.ENABLED)


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    try:
        states = node.get_state_set()
    except Exception:
        return
    if not states.contains(Atspi.StateType.SHOWING) and depth > 1:
        return
    yield node, states, depth
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find_all(names):
    app = application()
    if app is None:
        return []
    found = []
    for node, states, _ in walk(app):
        try:
            name = node.get_name()
        except Exception:
            continue
        if name in names and live(node, states):
            found.append((node, states))
    return found


def press(node):
    for i in range(node.get_n_actions()):
        if node.get_action_name(i).lower() in ("press", "click", "toggle"):
            return node.do_action(i)
    return node.get_n_actions() > 0 and node.do_action(0)


def watch_stalls():
    """Until killed: print each new longest wait between two answers of the application, counted
    from its first window."""
    Atspi.set_timeout(60000, 60000)  # a stalled application answers late; a timeout would hide it
    app = None
    while app is None or app.get_child_count() == 0:
        time.sleep(0.05)
        try:
            app = application()
            if app is not None:
                app.set_cache_mask(Atspi.Cache.NONE)
        except Exception:
            app = None
    longest = 0.0
    last = time.monotonic()
    while True:
        time.sleep(0.05)
        try:
            app.get_child_count()
        except Exception:
            continue
        answered = time.monotonic()
        if answered - last - 0.05 > longest:
            longest = answered - last - 0.05
            print("%.2f" % longest, flush=True)
        last = answered


def main(argv):
    command, names = argv[1], argv[2:]
    if command == "stalls":
        watch_stalls()
        return 0
    if command == "dump":
        app = application()
        if app is None:
            print("no application named", APP)
            return 1
        for node, states, depth in walk(app):
            flags = "".join(c for c, s in (("S", Atspi.StateType.SHOWING), ("E", Atspi.StateType.ENABLED),
                                            ("C", Atspi.StateType.CHECKED)) if states.contains(s))
            print("  " * depth + "%s [%s] %r %s" % (node.get_role_name(), flags, node.get_name(),
                                                   node.get_description() or ""))
        return 0
    found = find_all(set(names))
    if not found:
        return 1
    node, states = found[0]
    if command == "press":
        # While slides change, the leaving one still holds a control of the same name: wait until
        # only one is left, so the press lands on the slide on screen.
        return 0 if len(found) == 1 and press(node) else 1
    if command == "checked":
        return 0 if states.contains(Atspi.StateType.CHECKED) else 1
    if command == "describe":
        print(node.get_description() or "")
        return 0
    if command == "has":
        return 0
    if command == "centre":
        box = node.get_extents(Atspi.CoordType.SCREEN)
        print(box.x + box.width // 2, box.y + box.height // 2)
        return 0
    print("unknown command", command, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
