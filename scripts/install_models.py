"""Installs a speech model release folder by hand (until onboarding downloads one): copies it into
the recogniser's models root, records the SHA-256 of each network and the vocabulary, which the
recogniser checks before it loads a file, and writes the release's manifest.json (version "local"),
by which the application knows the release is complete.

    /usr/bin/python3 scripts/install_models.py <release-folder> [--data-home DIR]

The release folder holds Preprocessor.mlmodelc, Encoder.mlmodelc, Decoder.mlmodelc and
JointDecisionv3.mlmodelc (each with its coremldata.bin) and parakeet_vocab.json; it lands in
$XDG_DATA_HOME/CorvellaTranscribe/Models/parakeet-ultra-coreml (~/.local/share by default).
Only install files you trust: the networks are code for the network runtime."""
import argparse
import hashlib
import json
import os
import shutil
import sys

NETWORKS = ["Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"]
VOCABULARY = "parakeet_vocab.json"


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as fh:
        for block in iter(lambda: fh.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("release", help="the release folder to install")
    parser.add_argument("--data-home", help="instead of $XDG_DATA_HOME or ~/.local/share")
    args = parser.parse_args()
    data_home = args.data_home or os.environ.get("XDG_DATA_HOME") or os.path.expanduser("~/.local/share")
    for name in NETWORKS:
        if not os.path.isfile(os.path.join(args.release, name, "coremldata.bin")):
            sys.exit("%s has no %s/coremldata.bin" % (args.release, name))
    if not os.path.isfile(os.path.join(args.release, VOCABULARY)):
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
    shutil.copyfile(os.path.join(args.release, VOCABULARY), os.path.join(target, VOCABULARY))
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
    print("installed", target)


if __name__ == "__main__":
    main()
