"""Installs a speech model release folder by hand (until onboarding downloads one): copies it into
the recogniser's models root, records the SHA-256 of each network and the vocabulary, which the
recogniser checks before it loads a file, and writes the release's manifest.json (version "local"),
by which the application knows the release is complete.

    /usr/bin/python3 scripts/install_models.py <release-folder> [--form auto|float32|int8|bf16|bf16w8]
        [--data-home DIR] [--memory-limit MB] [--probe PROGRAM]

The release folder holds Preprocessor.mlmodelc, Encoder.mlmodelc, Decoder.mlmodelc and
JointDecisionv3.mlmodelc (each with its coremldata.bin) and parakeet_vocab.json; it lands in
$XDG_DATA_HOME/CorvellaTranscribe/Models/parakeet-ultra-coreml (~/.local/share by default).
Only install files you trust: the networks are code for the network runtime.

Forms: `scripts/make_models.py` writes each release also as "int8", "bf16" and "bf16w8" (beside it
as <parent>-<form>/<release> for the large sets, <parent>/<form>/<release> for the tiny one). Only one
form is installed, so the application loads (and holds in memory) that one alone. --form auto (the
default) runs corvella-model-probe (built with the project: tools/modelprobe) on every form found,
each in a fresh process at the thread count the application uses on an idle machine: it loads the
form with the application's recogniser, times a whole transcription of a 15 s window and reads the
resident memory once the form is loaded and has run, which is what the application holds for it.
Without the probe built, the float32 form is installed. It
keeps the forms whose joint gives the float32 form's top token on at least 99 % of the window's
frames; of those, the ones that stay within the memory limit (1,300 MB unless --memory-limit says
otherwise; all of them if none does), and installs the fastest of them, or the smallest of those
within a tenth of the fastest. The bf16 forms are tried only on a processor with BF16 instructions.

With the probe built, the installed form is then timed at one to four threads (each in a fresh
process) and the result kept in speed.json beside it: the application runs the recogniser at the
count measured fastest here, not at a count judged from the load at its launch (--no-speed skips it)."""
import argparse
import hashlib
import json
import os
import shutil
import sys

NETWORKS = ["Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"]
VOCABULARY = "parakeet_vocab.json"
# The recogniser's speed at each thread count on this machine; the application takes its count from it.
SPEED_RECORD = "speed.json"


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as fh:
        for block in iter(lambda: fh.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


FORMS = ("float32", "int8", "bf16", "bf16w8")
AGREEMENT = 0.99
MEMORY_LIMIT_MB = 1300


def form_release(release, form):
    """The folder of `release` in another form, or None."""
    release = os.path.abspath(release)
    parent, name = os.path.split(release)
    if form == "float32":
        return release
    for candidate in (parent + "-" + form, os.path.join(parent, form)):
        if all(os.path.isfile(os.path.join(candidate, name, n, "coremldata.bin")) for n in NETWORKS):
            return os.path.join(candidate, name)
    return None


def has_bf16_instructions():
    try:
        with open("/proc/cpuinfo") as fh:
            flags = fh.read()
    except OSError:
        return False
    return "avx512_bf16" in flags or "amx_bf16" in flags


def usable_threads():
    """The application's count on an idle machine: at most four, never more than the usable cores."""
    chosen = os.environ.get("CORVELLA_ML_THREADS", "")
    if chosen.isdigit() and int(chosen) > 0:
        return int(chosen)
    return max(1, min(4, len(os.sched_getaffinity(0))))


def find_probe(given=None):
    """corvella-model-probe, built with the project: --probe, $CORVELLA_MODEL_PROBE, or the build folder
    ($CORVELLA_BUILD_DIR, else build/ beside this script's folder)."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    builds = [os.environ.get("CORVELLA_BUILD_DIR") or "", os.path.join(root, "build")]
    for candidate in [given, os.environ.get("CORVELLA_MODEL_PROBE")] + \
            [os.path.join(b, "tools", "modelprobe", "corvella-model-probe") for b in builds if b]:
        if candidate and os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return None


def staged(folder, vocabulary, into):
    """A private release folder with `folder`'s networks (hard links where the file system allows, else
    copies: the recogniser follows no symbolic link out of its folder), the vocabulary and the digest
    record the recogniser insists on."""
    for name in NETWORKS:
        os.makedirs(os.path.join(into, name))
        source, target = os.path.join(folder, name, "coremldata.bin"), os.path.join(into, name, "coremldata.bin")
        try:
            os.link(source, target)
        except OSError:
            shutil.copyfile(source, target)
    shutil.copyfile(vocabulary, os.path.join(into, VOCABULARY))
    digests = {name: digest(os.path.join(folder, name, "coremldata.bin")) for name in NETWORKS}
    digests[VOCABULARY] = digest(os.path.join(into, VOCABULARY))
    with open(os.path.join(into, "download.digests.json"), "w") as fh:
        json.dump(digests, fh)
    return into


def measure_apart(probe, folder, vocabulary, threads=None):
    """The application's recogniser on the form in `folder`, in a fresh process of its own (at
    `threads` threads, else the application's count on an idle machine): median seconds of a whole
    transcription of the 15 s window, resident MB once loaded and warm, and the joint's top token on
    every frame."""
    import subprocess
    import tempfile
    environment = dict(os.environ, CORVELLA_ML_THREADS=str(threads or usable_threads()))
    with tempfile.TemporaryDirectory(prefix="corvella-probe-") as private:
        answer = subprocess.run([probe, staged(folder, vocabulary, private)], check=True, stdout=subprocess.PIPE,
                                text=True, env=environment).stdout
    return json.loads(answer.strip().splitlines()[-1])


def measure_threads(probe, folder, vocabulary):
    """The speed record of the form in `folder`: the fastest run of the window at every thread count the
    application may take here (one to four, no more than the usable cores), each count in a fresh process
    (the runtime keeps the count it starts with), and the count to use: the fewest threads within 5 % of
    the fastest, which leaves cores to everything else for no loss. The application reads it instead of
    judging by the load at its launch."""
    most = max(1, min(4, len(os.sched_getaffinity(0))))
    seconds = {}
    for threads in range(1, most + 1):
        seconds[threads] = measure_apart(probe, folder, vocabulary, threads)["fastest"]
        print("%d thread%s: %.3f s for a 15 s window" % (threads, "" if threads == 1 else "s", seconds[threads]))
    fastest = min(seconds.values())
    chosen = min(t for t, s in seconds.items() if s <= 1.05 * fastest)
    load = os.getloadavg()[0]
    print("recogniser threads: %d (load %.2f while measuring)" % (chosen, load))
    return {"threads": chosen, "seconds": {str(t): round(s, 4) for t, s in seconds.items()},
            "load": round(load, 2)}


def choose_form(release, memory_limit_mb=MEMORY_LIMIT_MB, probe=None):
    """The release folder to install: the fastest form that reads the window as float32 does and fits
    the memory limit."""
    forms = [f for f in FORMS if form_release(release, f)]
    if forms == ["float32"]:
        return release
    probe = find_probe(probe)
    if not probe:
        print("corvella-model-probe is not built (bash scripts/build.sh corvella-model-probe), so the forms "
              "cannot be measured: installing the float32 form", file=sys.stderr)
        return release
    if not has_bf16_instructions():
        for form in [f for f in forms if f.startswith("bf16")]:
            forms.remove(form)
            print("%s: not tried, the processor has no BF16 instructions" % form)
    if forms == ["float32"]:
        return release
    reference = None
    kept = []
    vocabulary = os.path.join(release, VOCABULARY)
    for form in forms:
        folder = form_release(release, form)
        own = os.path.join(folder, VOCABULARY)
        figures = measure_apart(probe, folder, own if os.path.isfile(own) else vocabulary)
        top = figures["top"]
        if reference is None:
            reference = top
        frames = min(len(reference), len(top))
        agree = sum(1 for a, b in zip(reference, top) if a == b) / frames if frames else 0.0
        print("%-8s %.3f s for a 15 s window at %d threads (fastest of the runs; median %.3f s), top token equal to "
              "float32 on %.1f %% of %d frames, %.0f MB resident once loaded and warm%s"
              % (form, figures["fastest"], figures["threads"], figures["seconds"], 100 * agree, frames,
                 figures["resident_mb"], "" if agree >= AGREEMENT else " (refused)"))
        if agree >= AGREEMENT:
            # The fastest run: on a machine shared with other work, the one least disturbed by it.
            kept.append((figures["fastest"], figures["resident_mb"], form))
    fitting = [item for item in kept if item[1] <= memory_limit_mb]
    if fitting:
        kept = fitting
    else:
        print("no form stays within %d MB: choosing among all" % memory_limit_mb)
    # Forms within a tenth of the fastest are as fast as one measurement tells; of those, the
    # smallest in memory.
    fastest = min(seconds for seconds, _, _ in kept)
    chosen = min((item for item in kept if item[0] <= 1.1 * fastest), key=lambda item: item[1])[2]
    print("chosen: the %s form" % chosen)
    return form_release(release, chosen)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("release", help="the release folder to install (its float32 form)")
    parser.add_argument("--form", choices=("auto",) + FORMS, default="auto",
                        help="the form to install (default: the fastest that agrees, measured here)")
    parser.add_argument("--data-home", help="instead of $XDG_DATA_HOME or ~/.local/share")
    parser.add_argument("--print-choice", action="store_true",
                        help="only print the folder of the form that would be installed")
    parser.add_argument("--memory-limit", type=int, default=MEMORY_LIMIT_MB, metavar="MB",
                        help="resident memory a form may take once loaded (default %(default)s MB)")
    parser.add_argument("--probe", metavar="PROGRAM",
                        help="corvella-model-probe to measure the forms with (default: the one in the build folder)")
    parser.add_argument("--no-speed", action="store_true",
                        help="do not measure the recogniser's speed at each thread count (%s)" % SPEED_RECORD)
    args = parser.parse_args()
    vocabulary_source = args.release
    if args.form == "auto":
        args.release = choose_form(args.release, args.memory_limit, args.probe)
    elif args.form != "float32":
        chosen = form_release(args.release, args.form)
        if not chosen:
            sys.exit("%s has no %s form beside it" % (args.release, args.form))
        args.release = chosen
    if args.print_choice:
        print(os.path.abspath(args.release))
        return
    data_home = args.data_home or os.environ.get("XDG_DATA_HOME") or os.path.expanduser("~/.local/share")
    for name in NETWORKS:
        if not os.path.isfile(os.path.join(args.release, name, "coremldata.bin")):
            sys.exit("%s has no %s/coremldata.bin" % (args.release, name))
    # The tiny lower forms carry the networks only; the vocabulary is the float32 release's.
    if not os.path.isfile(os.path.join(args.release, VOCABULARY)):
        vocabulary = os.path.join(vocabulary_source, VOCABULARY)
    else:
        vocabulary = os.path.join(args.release, VOCABULARY)
    if not os.path.isfile(vocabulary):
        sys.exit("%s has no %s" % (args.release, VOCABULARY))
    target = os.path.join(data_home, "CorvellaTranscribe", "Models", "parakeet-ultra-coreml")
    if os.path.exists(target):
        shutil.rmtree(target)
    os.makedirs(target, mode=0o700)
    digests = {}
    for name in NETWORKS:
        os.makedirs(os.path.join(target, name))
        shutil.copyfile(os.path.join(args.release, name, "coremldata.bin"), os.path.join(target, name, "coremldata.bin"))
        digests[name] = digest(os.path.join(target, name, "coremldata.bin"))
    shutil.copyfile(vocabulary, os.path.join(target, VOCABULARY))
    digests[VOCABULARY] = digest(os.path.join(target, VOCABULARY))
    with open(os.path.join(target, "download.digests.json"), "w") as fh:
        json.dump(digests, fh, indent=2, sort_keys=True)
    # The networks arrive unpacked: each archive entry names its folder and carries its data file's digest.
    files = []
    for name in NETWORKS:
        data = os.path.join(target, name, "coremldata.bin")
        files.append({"name": name + ".tar.gz", "size": os.path.getsize(data), "sha256": digests[name]})
    files.append({"name": VOCABULARY, "size": os.path.getsize(os.path.join(target, VOCABULARY)),
                  "sha256": digests[VOCABULARY]})
    manifest = {"version": "local", "totalSize": sum(f["size"] for f in files), "files": files}
    with open(os.path.join(target, "manifest.json"), "w") as fh:
        json.dump(manifest, fh, indent=2)
    probe = find_probe(args.probe)
    if probe and not args.no_speed:
        speed = measure_threads(probe, args.release, vocabulary)
        with open(os.path.join(target, SPEED_RECORD), "w") as fh:
            json.dump(speed, fh, indent=2)
    print("installed", target)


if __name__ == "__main__":
    main()
