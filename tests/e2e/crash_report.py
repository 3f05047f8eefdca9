#!/usr/bin/env python3
"""Prints a crash report the application left, innermost frames first, with function and line where
the object's symbols tell them: what an end-to-end run shows when the application crashed under it."""
import subprocess
import sys

FRAMES = 16


def main(path):
    signal, frames, modules = "?", [], []
    with open(path, errors="replace") as report:
        for line in report:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "signal" and len(parts) > 1:
                signal = parts[1]
            elif parts[0] == "frame" and len(parts) > 1:
                frames.append(int(parts[1], 16))
            elif parts[0] == "module" and len(parts) > 5:
                base, start, end = (int(p, 16) for p in parts[1:4])
                modules.append((base, start, end, " ".join(parts[5:])))
    print(f"  signal {signal}, {len(frames)} frames, innermost first:")
    for i, address in enumerate(frames[:FRAMES]):
        where = next((m for m in modules if m[1] <= address < m[2]), None)
        if where is None:
            print(f"  #{i:<2} {address:#x}")
            continue
        # A return address points after its call; the first frame is the faulting instruction itself.
        offset = address - where[0] - (1 if i else 0)
        name = "?"
        try:
            out = subprocess.run(["addr2line", "-f", "-C", "-e", where[3], hex(offset)],
                                 capture_output=True, text=True, timeout=20).stdout.split("\n")
            if len(out) >= 2 and out[0] != "??":
                name = f"{out[0]} at {out[1].rsplit('/', 1)[-1]}"
        except (OSError, subprocess.SubprocessError):
            pass
        print(f"  #{i:<2} {name} ({where[3].rsplit('/', 1)[-1]}+{offset:#x})")
    if len(frames) > FRAMES:
        print(f"  ... {len(frames) - FRAMES} outer frames")


if __name__ == "__main__":
    main(sys.argv[1])
