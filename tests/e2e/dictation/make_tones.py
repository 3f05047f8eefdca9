"""Writes (with --paced [--started FILE]: plays, in real time, into the given pipe) 16 kHz mono s16le audio in which each given word of the tiny test models is one steady tone
(amplitude 0.3) followed by silence, so the recogniser reads those words back. A word given as WORD:SECONDS
holds its tone that long instead of 0.6 s."""
import json
import math
import os
import struct
import sys
import time

args = sys.argv[1:]
paced = args[0] == "--paced"
if paced:
    args = args[1:]
# --started FILE (paced): the wall-clock time the first audio was written, so that a script can act at a
# known point of the words however late this program started.
started = None
if args[0] == "--started":
    started, args = args[1], args[2:]
table, out = json.load(open(args[0])), args[1]
words = args[2:]
rate = 16000
frames = []
frames += [0] * int(0.3 * rate)
for word in words:
    name, _, seconds = word.partition(":")
    f = table[name]
    frames += [int(0.3 * 32767 * math.sin(2 * math.pi * f * i / rate)) for i in range(int(float(seconds or 0.6) * rate))]
    frames += [0] * int(0.4 * rate)
data = struct.pack("<%dh" % len(frames), *frames)
with open(out, "wb") as fh:
    if not paced:
        fh.write(data)
    else:
        step = 3200  # 0.1 s
        start = time.monotonic()
        for i in range(0, len(data), step):
            fh.write(data[i:i + step])
            fh.flush()
            if started and i == 0:
                with open(started + ".part", "w") as mark:
                    mark.write("%.3f\n" % time.time())
                os.rename(started + ".part", started)
            time.sleep(max(0.0, start + (i + step) / 32000.0 - time.monotonic()))
