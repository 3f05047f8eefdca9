#!/usr/bin/python3
# Two syncthing instances on this computer's loopback only, and what the test reads of them:
#   syncthing_pair.py ports <n>: n free TCP ports on 127.0.0.1, one a line;
#   syncthing_pair.py configure <home> <name> <gui port> <listen port> <api key> <folder> <peer id> <peer port>:
#     the configuration `syncthing generate` wrote in <home>, set to listen on 127.0.0.1 only, with no
#     discovery, relays, NAT, usage reports, crash reports or upgrades, and one folder ("notes", at <folder>)
#     shared with the peer, whose address is given: nothing is looked for or announced on any network;
#   syncthing_pair.py status <gui port> <api key>: the folder's status, as syncthing gives it;
#   syncthing_pair.py events <gui port> <api key> <since> <timeout s>: waits for syncthing's next events
#     after event id <since> (its REST long poll, answered as soon as one comes) and prints the last id;
#   syncthing_pair.py connected <gui port> <api key> <peer id>: succeeds when the peer is connected;
#   syncthing_pair.py in-sync <gui port> <api key> <peer id>: succeeds when the folder is idle, nothing
#     is needed from the peer and the peer has all of ours (the REST completion is 100%);
#   syncthing_pair.py notes <synced folder>: "<id>\t<title>\t<body>" of each note in it, its text with
#     newlines as " \n ", sorted; and the files anywhere in it that tell the app has not settled (conflict
#     copies not folded in, its temporaries) as "left\t<path>".
import json
import os
import socket
import sys
import urllib.request
import xml.etree.ElementTree as ET


def rest(port, key, path, timeout=10):
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", headers={"X-API-Key": key})
    with urllib.request.urlopen(request, timeout=timeout) as answer:
        return json.load(answer)


def set_text(parent, tag, value):
    element = parent.find(tag)
    if element is None:
        element = ET.SubElement(parent, tag)
    element.text = value


what = sys.argv[1]
if what == "ports":
    held = []
    for _ in range(int(sys.argv[2])):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        held.append(s)
    for s in held:
        print(s.getsockname()[1])
        s.close()
elif what == "configure":
    home, name, gui, listen, key, folder, peer, peer_port = sys.argv[2:10]
    path = os.path.join(home, "config.xml")
    tree = ET.parse(path)
    root = tree.getroot()
    me = root.find("device")
    own_id = me.get("id")
    me.set("name", name)
    me.find("address").text = f"tcp://127.0.0.1:{listen}"
    gui_element = root.find("gui")
    set_text(gui_element, "address", f"127.0.0.1:{gui}")
    set_text(gui_element, "apikey", key)
    options = root.find("options")
    for tag, value in {
        "listenAddress": f"tcp://127.0.0.1:{listen}", "globalAnnounceEnabled": "false",
        "localAnnounceEnabled": "false", "relaysEnabled": "false", "natEnabled": "false", "startBrowser": "false",
        "urAccepted": "-1", "autoUpgradeIntervalH": "0", "crashReportingEnabled": "false",
        "reconnectionIntervalS": "1", "setLowPriority": "false", "announceLANAddresses": "false",
        "stunServer": "", "globalAnnounceServer": "",
    }.items():
        set_text(options, tag, value)
    # The peer, at the one address it listens on.
    template = root.find("defaults/device")
    other = ET.fromstring(ET.tostring(template))
    other.set("id", peer)
    other.set("name", "peer")
    other.find("address").text = f"tcp://127.0.0.1:{peer_port}"
    root.insert(1, other)
    # The folder, from the defaults: both devices, its changes seen by inotify within a second.
    shared = ET.fromstring(ET.tostring(root.find("defaults/folder")))
    shared.set("id", "notes")
    shared.set("label", "notes")
    shared.set("path", folder)
    shared.set("fsWatcherDelayS", "1")
    shared.set("rescanIntervalS", "3600")
    # A pull that failed (a file changed under it, a copy gone before it came) is tried again in 2 s, not 60.
    set_text(shared, "pullerPauseS", "2")
    for device in shared.findall("device"):
        shared.remove(device)
    for device_id in (own_id, peer):
        d = ET.SubElement(shared, "device", {"id": device_id, "introducedBy": ""})
        ET.SubElement(d, "encryptionPassword")
    root.insert(1, shared)
    tree.write(path)
elif what == "events":
    port, key, since, timeout = sys.argv[2:6]
    try:
        events = rest(port, key, f"/rest/events?since={since}&timeout={timeout}", timeout=int(timeout) + 10)
    except OSError:
        events = []
    print(max([int(since)] + [e["id"] for e in events]))
elif what == "status":
    print(json.dumps(rest(sys.argv[2], sys.argv[3], "/rest/db/status?folder=notes")))
elif what == "connected":
    port, key, peer = sys.argv[2:5]
    try:
        connections = rest(port, key, "/rest/system/connections")["connections"]
    except OSError:
        sys.exit(1)
    sys.exit(0 if connections.get(peer, {}).get("connected") else 1)
elif what == "in-sync":
    port, key, peer = sys.argv[2:5]
    try:
        status = rest(port, key, "/rest/db/status?folder=notes")
        completion = rest(port, key, f"/rest/db/completion?folder=notes&device={peer}")
    except OSError:
        sys.exit(1)
    settled = (status["state"] == "idle" and status["needTotalItems"] == 0 and status["errors"] == 0
               and status["pullErrors"] == 0 and completion["completion"] == 100 and completion["needItems"] == 0)
    sys.exit(0 if settled else 1)
elif what == "notes":
    root = sys.argv[2]
    folder = os.path.join(root, "Corvella", "Notes")
    lines = []
    for top, dirs, files in os.walk(root):
        # The copies the app has folded in are set aside there, as it means them to be.
        dirs[:] = [d for d in dirs if d not in (".stfolder", "Merged conflict copies")]
        for f in files:
            # Syncthing keeps the temporary of a pull that failed (its file went before it came) for a day,
            # to pick up from: its own, as long as it says it is in sync.
            if f.startswith(".syncthing.") and f.endswith(".tmp"):
                continue
            if ".sync-conflict-" in f or ".json." in f:
                lines.append("left\t" + os.path.relpath(os.path.join(top, f), root))
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        try:
            with open(os.path.join(folder, name, "note.json"), encoding="utf-8") as f:
                note = json.load(f)
        except (OSError, ValueError):
            continue
        lines.append("\t".join([note.get("id", name), note.get("title", ""), note.get("body", "")]).replace("\n", " \\n "))
    print("\n".join(sorted(lines)))
