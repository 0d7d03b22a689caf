"""The dictation model's files and their one load into the recogniser's
runtime (`runtime.py`), the runtime that every part of the recogniser shares.

A model whose files are not the model's says why, and says it again at every
use until its files or the runtime's change: a damaged file is set aside
(renamed with `DAMAGED_ENDING`), so that the program's set-up finds it missing
and fetches it again at the next start, and a runtime that will not start
marks the engine for installing again."""

import hashlib
import json
import os
import threading

from mlx_audio.stt.models.parakeet import runtime as _runtime

END_TOKEN = 2

# The one runtime of the process and the model folder it has loaded.
RUNTIME = _runtime.Runtime()
_LOADED = {"folder": None, "error": None, "signature": None}
_LOADING = threading.Lock()


def vocabulary(folder):
    with open(os.path.join(folder, "vocabulary.txt"), encoding="utf-8", newline="") as source:
        pieces = source.read().split("\n")
    if pieces and pieces[-1] == "":
        pieces.pop()
    if len(pieces) < 3 or pieces[END_TOKEN] != "</s>":
        raise _runtime.ModelNotLoaded("the vocabulary in %s is damaged" % folder)
    return pieces


# A model file whose contents are not the model's is renamed with this ending,
# so that the program's set-up finds it missing and fetches it again.
DAMAGED_ENDING = ".damaged"


def _check_files(folder, digests):
    """Raises ModelNotLoaded unless every file named in `digests` is in
    `folder` with that SHA-256 digest; a damaged file is set aside first."""
    for name, digest in sorted(digests.items()):
        path = os.path.join(folder, os.path.basename(name))
        if not os.path.isfile(path):
            raise _runtime.ModelNotLoaded("%s is missing; the set-up fetches it again at the next start" % name)
        found = hashlib.sha256()
        with open(path, "rb") as source:
            for block in iter(lambda: source.read(1 << 20), b""):
                found.update(block)
        if found.hexdigest() != digest:
            os.replace(path, path + DAMAGED_ENDING)
            raise _runtime.ModelNotLoaded("%s is damaged (its contents are not the model's); it was set aside and "
                                          "the set-up fetches it again at the next start" % name)


def _load_checked(folder, digests):
    """Loads the model into the runtime while its files are checked: the
    runtime takes the longer, and a start waits for both. A damaged file is
    the reason given even when the runtime failed on it too."""
    checked = {}

    def check():
        try:
            _check_files(folder, digests)
        except (OSError, _runtime.RuntimeFailure) as error:
            checked["error"] = error

    checking = threading.Thread(target=check)
    checking.start()
    try:
        RUNTIME.load(folder)
    except _runtime.RuntimeFailure:
        checking.join()
        if "error" in checked:
            raise checked["error"]
        raise
    checking.join()
    if "error" in checked:
        RUNTIME.close()
        raise checked["error"]


def _signature(folder):
    """What a failed load depended on: the model folder's and the runtime's files."""
    found = []
    for place in (folder, _runtime.runtime_folder()):
        try:
            with os.scandir(place) as entries:
                for entry in entries:
                    info = entry.stat()
                    found.append((place, entry.name, info.st_size, info.st_mtime_ns))
        except OSError:
            found.append((place, None))
    return sorted(found, key=repr)


def _set_runtime_aside(reason):
    """Makes the engine count as not installed, so that the next start
    installs it again: its runtime's list of files goes."""
    listing = os.path.join(_runtime.runtime_folder(), "FILES")
    try:
        os.replace(listing, listing + ".broken")
    except OSError:
        return reason
    return reason + "; the engine is installed again at the next start"


def load_recogniser(folder):
    """Loads the model in `folder` into the runtime, once per folder; raises
    ModelNotLoaded with the reason, and again with the same reason until the
    model's or the runtime's files change (a repair)."""
    folder = os.path.realpath(str(folder)) if os.path.isdir(str(folder)) else str(folder)
    with _LOADING:
        if _LOADED["folder"] == folder:
            if not _LOADED["error"]:
                return
            if _LOADED["signature"] == _signature(folder):
                raise _runtime.ModelNotLoaded(_LOADED["error"])
        _LOADED.update(folder=folder, error=None)
        try:
            if not os.path.isfile(os.path.join(folder, "config.json")):
                raise _runtime.ModelNotLoaded("no dictation model in %s" % folder)
            with open(os.path.join(folder, "config.json"), encoding="utf-8") as config:
                digests = json.load(config).get("sha256", {})
            _load_checked(folder, digests)
        except _runtime.RuntimeBroken as error:
            _LOADED["error"] = "the dictation model in %s did not load: %s" % (folder, _set_runtime_aside(str(error)))
        except (OSError, ValueError, _runtime.RuntimeFailure) as error:
            _LOADED["error"] = "the dictation model in %s did not load: %s" % (folder, error)
        if _LOADED["error"]:
            _LOADED["signature"] = _signature(folder)
            raise _runtime.ModelNotLoaded(_LOADED["error"])
