"""The dictation model's files and their one load into the recogniser's
runtime (`runtime.py`), the runtime that every part of the recogniser shares.

A model whose files are not the model's says why, naming the file, and says
it again at every use until its files or the runtime's change: a damaged file
(its digest is not the one config.json gives, a folder is in its place, or
config.json itself does not read) is set aside (renamed with `DAMAGED_ENDING`),
so that the program repairs it from its engine package at the next start, and
a runtime that will not start marks the engine for installing again. Node,
which the engine does not carry, is only named: installing the engine again
would not bring it.

A worker the runtime starts again mid-run checks the files as the first load
did (the runtime runs the same check beside its load)."""

import hashlib
import json
import os
import shutil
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
        raise _runtime.ModelNotLoaded("vocabulary.txt in %s is damaged (it has no end token)" % folder)
    return pieces


# A model file whose contents are not the model's is renamed with this ending,
# so that the program finds it missing and repairs it.
DAMAGED_ENDING = ".damaged"
CONFIG_NAME = "config.json"
_SET_ASIDE = "it was set aside and Quorvane repairs it at its next start"


def _set_aside(path):
    """Renames the file or folder at `path` with DAMAGED_ENDING, in place of
    anything set aside there before."""
    aside = path + DAMAGED_ENDING
    if os.path.isdir(aside) and not os.path.islink(aside):
        shutil.rmtree(aside, ignore_errors=True)
    os.replace(path, aside)


def _damaged(name, path, what):
    """The failure of the damaged file `name` at `path`, set aside first."""
    try:
        _set_aside(path)
    except OSError as error:
        return _runtime.ModelDamaged("%s is damaged (%s) and could not be set aside: %s" % (name, what, error.strerror))
    return _runtime.ModelDamaged("%s is damaged (%s); %s" % (name, what, _SET_ASIDE))


def _check_files(folder, digests):
    """Raises ModelDamaged unless every file named in `digests` is in
    `folder` with that SHA-256 digest; a damaged file is set aside first."""
    for name, digest in sorted(digests.items()):
        path = os.path.join(folder, os.path.basename(name))
        if os.path.lexists(path) and not os.path.isfile(path):
            raise _damaged(name, path, "a folder or other non-file is in its place")
        if not os.path.isfile(path):
            raise _runtime.ModelDamaged("%s is missing; Quorvane repairs it at its next start" % name)
        found = hashlib.sha256()
        with open(path, "rb") as source:
            for block in iter(lambda: source.read(1 << 20), b""):
                found.update(block)
        if found.hexdigest() != digest:
            raise _damaged(name, path, "its contents are not the model's")


def _digests(folder):
    """The model's file digests from its config.json; a config.json that does
    not read as the model's is set aside, naming why."""
    path = os.path.join(folder, CONFIG_NAME)
    if os.path.lexists(path) and not os.path.isfile(path):
        raise _damaged(CONFIG_NAME, path, "a folder or other non-file is in its place")
    try:
        with open(path, encoding="utf-8") as config:
            digests = json.load(config).get("sha256", {})
        if not isinstance(digests, dict) or not all(isinstance(value, str) for value in digests.values()):
            raise ValueError("its digests are not a map of names to digests")
    except (ValueError, AttributeError) as error:
        raise _damaged(CONFIG_NAME, path, str(error))
    return digests


def _verifier(folder, digests):
    """The check the runtime runs beside every load of the model."""
    def verify():
        try:
            _check_files(folder, digests)
        except OSError as error:
            raise _runtime.ModelDamaged("%s: %s" % (getattr(error, "filename", None) or folder, error.strerror))
    return verify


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
            if not os.path.lexists(os.path.join(folder, CONFIG_NAME)):
                raise _runtime.ModelNotLoaded("no dictation model in %s" % folder)
            RUNTIME.load(folder, _verifier(folder, _digests(folder)))
        except _runtime.NodeMissing as error:
            _LOADED["error"] = str(_runtime.not_loaded(folder, error))
        except _runtime.RuntimeBroken as error:
            _LOADED["error"] = str(_runtime.not_loaded(folder, _set_runtime_aside(str(error))))
        except (OSError, _runtime.RuntimeFailure) as error:
            _LOADED["error"] = str(_runtime.not_loaded(folder, error))
        if _LOADED["error"]:
            _LOADED["signature"] = _signature(folder)
            raise _runtime.ModelNotLoaded(_LOADED["error"])
