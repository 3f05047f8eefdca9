#!/usr/bin/python3
# What the notes folder holds, for the fault matrix's checks:
#   notes_on_disk.py words <Notes folder> <regex> [<id>]: "<word> <times>" for every match in the notes'
#     bodies, counted over all notes, or in note <id> only (a body that holds a word twice counts twice);
#   notes_on_disk.py recordings <Notes folder>: "<note folder> <seconds>" for every note holding a
#     recording (the longest, if several);
#   notes_on_disk.py drop <Notes folder> <regex>: removes the notes whose body matches;
#   notes_on_disk.py append <Notes folder> <id> <word>: writes the note's file again with the word added at
#     the end of its body as a paragraph of its own, as another computer's "Add to Note…" would: whole, by a
#     rename.
import datetime
import json
import os
import re
import shutil
import struct
import sys
import tempfile
from collections import Counter



def seconds(path):
    """How long a recording plays: a spool's 16 kHz mono 16-bit frames, or an MPEG-4 file's mvhd."""
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".caf"):
        at = data.find(b"data")
        return max(0, len(data) - at - 16) / 32000 if at >= 0 else 0
    at = data.find(b"mvhd")
    if at < 0:
        return 0
    if data[at + 4] == 1:
        scale, length = struct.unpack(">IQ", data[at + 24:at + 36])
    else:
        scale, length = struct.unpack(">II", data[at + 16:at + 24])
    return length / scale if scale else 0


what, folder = sys.argv[1], sys.argv[2]
names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
if what == "words":
    pattern = re.compile(sys.argv[3])
    seen = Counter()
    for name in names if len(sys.argv) < 5 else [sys.argv[4]]:
        try:
            with open(os.path.join(folder, name, "note.json"), encoding="utf-8") as f:
                body = json.load(f).get("body", "")
        except (OSError, ValueError):
            continue
        seen.update(pattern.findall(body))
    for word, times in sorted(seen.items()):
        print(word, times)
elif what == "recordings":
    for name in names:
        lengths = [seconds(os.path.join(top, f)) for top, _, files in os.walk(os.path.join(folder, name))
                   for f in files if f.endswith((".caf", ".m4a"))]
        if lengths:
            print(name, f"{max(lengths):.2f}")
elif what == "append":
    note_id, word = sys.argv[3], sys.argv[4]
    path = os.path.join(folder, note_id, "note.json")
    with open(path, encoding="utf-8") as f:
        note = json.load(f)
    note["body"] = note.get("body", "") + "\n\n" + word
    # Later than the version read, whatever this computer's clock says: another computer saved it since.
    stamp = "%Y-%m-%dT%H:%M:%SZ"
    read = datetime.datetime.strptime(note.get("updatedAt", "2000-01-01T00:00:00Z"), stamp)
    note["updatedAt"] = max(datetime.datetime.utcnow(), read + datetime.timedelta(seconds=1)).strftime(stamp)
    fd, temporary = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".other-")
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        json.dump(note, f)
    os.chmod(temporary, 0o600)
    os.replace(temporary, path)
elif what == "drop":
    # Notes whose body matches, taken out while the application is not running (their check is done).
    pattern = re.compile(sys.argv[3])
    for name in names:
        try:
            with open(os.path.join(folder, name, "note.json"), encoding="utf-8") as f:
                drop = pattern.search(json.load(f).get("body", "")) is not None
        except (OSError, ValueError):
            continue
        if drop:
            shutil.rmtree(os.path.join(folder, name))
