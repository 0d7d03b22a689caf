"""The speech server: a FastAPI application `app` with the model list,
transcription and speech endpoints, run by uvicorn. Started as a module with
"--host", "--port" and "--log-dir". A request body over 64 MiB is refused with
413, and the recogniser is loaded before the port opens.

The model list answers only while the recogniser does (503 with the reason
otherwise), so that the program replaces a server whose recogniser has stopped
answering. A take is held in memory from its upload to its decode, never in a
temporary file, and the server's logs drop what a full disk will not take
(`log_files.py`): takes go on while the disk is full. A transcription's form
is read from its body in one piece (`forms.py`) and its take handed to the
recogniser as a view of that body: a take of ten minutes, sent again and
again while it is dictated, is never copied on its way, and is let go as
soon as its answer is made: the framework's worker threads keep the
arguments of the last call they ran until they get another, so a
transcription runs on the event loop's own executor, whose threads do not.
A transcription whose client hangs up stops decoding (`_hung_up`)."""

import argparse
import asyncio
import os
import sys
import threading

import numpy as np
from fastapi import FastAPI, HTTPException, Request
from fastapi.responses import JSONResponse, Response
from pydantic import BaseModel

from mlx_audio import forms, log_files
from mlx_audio.audio_io import wav_bytes
from mlx_audio.stt.models.parakeet.allocator import map_large_allocations
from mlx_audio.stt.models.parakeet.loading import RUNTIME
from mlx_audio.stt.models.parakeet.runtime import RuntimeFailure, WorkerRestarted, check_runtime_files

# The engine counts as installed only with its recogniser's runtime whole:
# importing the server fails, with the reason, when a file of it is missing or
# of another size, so the program installs the engine again.
check_runtime_files()

MAX_BODY_BYTES = 64 * 1024 * 1024
# The dictation model's folder below "models" in the engine folder.
MODEL_FOLDER_NAME = "parakeet-tdt-0.6b-v3-bf16"
_TOO_LARGE = "the request body is larger than %d bytes" % MAX_BODY_BYTES


class BodyLimit:
    """Refuses a request whose body is larger than `limit` bytes with 413,
    before the application reads it: by its Content-Length at once, and for a
    body sent in chunks as soon as the bytes received pass the limit (the rest
    is read and dropped, so the client gets the answer). Nothing over the limit
    is ever held."""

    def __init__(self, app, limit):
        self.app = app
        self.limit = limit

    async def __call__(self, scope, receive, send):
        if scope["type"] != "http":
            await self.app(scope, receive, send)
            return
        declared = dict(scope["headers"]).get(b"content-length")
        if declared is not None and declared.isdigit() and int(declared) > self.limit:
            await JSONResponse({"detail": _TOO_LARGE}, status_code=413)(scope, receive, send)
            return
        received = 0

        async def limited():
            nonlocal received
            message = await receive()
            if message["type"] != "http.request":
                return message
            received += len(message.get("body", b""))
            if received <= self.limit:
                return message
            while message.get("more_body", False):
                message = await receive()
            # Passed on as the framework's own error while it parses the body.
            raise HTTPException(status_code=413, detail=_TOO_LARGE)

        await self.app(scope, limited, send)


def engine_root():
    """$QV_ENGINE_ROOT, else the program's data folder "Quorvane"."""
    root = os.environ.get("QV_ENGINE_ROOT", "")
    if root:
        return root
    data = os.environ.get("XDG_DATA_HOME", "") or os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, "Quorvane")


app = FastAPI(title="speech server")
app.add_middleware(BodyLimit, limit=MAX_BODY_BYTES)

_models = {}
_models_lock = threading.Lock()


def _loaded(kind, name):
    """The model of `kind` ("stt" or "tts") named `name`, loaded once."""
    with _models_lock:
        key = (kind, name)
        if key not in _models:
            if kind == "stt":
                from mlx_audio.stt.utils import load_model
            else:
                from mlx_audio.tts.utils import load_model
            _models[key] = load_model(name)
        return _models[key]


@app.get("/v1/models")
def list_models():
    problem = RUNTIME.unanswered()
    if problem:
        raise HTTPException(status_code=503, detail=problem)
    with _models_lock:
        names = sorted({name for _, name in _models})
    return {"object": "list", "data": [{"id": name, "object": "model"} for name in names]}


@app.post("/v1/audio/transcriptions")
async def transcriptions(request: Request):
    """The form's "file" (a WAV) transcribed by the recogniser its "model" names."""
    try:
        form = forms.fields(await _body(request), forms.boundary_of(request.headers.get("content-type", "")))
    except forms.FormError as error:
        raise HTTPException(status_code=400, detail="could not read the form: %s" % error)
    missing = [name for name in ("file", "model") if name not in form]
    if missing:
        raise HTTPException(status_code=422, detail="the form has no %s" % " and no ".join(missing))
    model = bytes(form["model"]).decode("utf-8", "replace")
    abandoned = threading.Event()
    watch = asyncio.ensure_future(_hung_up(request, abandoned))
    try:
        return await asyncio.get_running_loop().run_in_executor(None, transcribe, form.pop("file"), model, abandoned)
    finally:
        watch.cancel()


async def _hung_up(request, abandoned):
    """Sets `abandoned` once the client closes its connection before its
    answer: a preview the program gave up at the stop stops decoding then and
    lets its take go, rather than hold the runtime and a second copy of the
    take while the final take comes in."""
    while (await request.receive())["type"] != "http.disconnect":
        pass
    abandoned.set()


async def _body(request):
    """The request's body in one buffer (`BodyLimit` bounds it), sized by its
    Content-Length when it has one, so that the body is never held twice."""
    declared = request.headers.get("content-length", "")
    body = bytearray(int(declared)) if declared.isdigit() and int(declared) <= MAX_BODY_BYTES else bytearray()
    filled = 0
    async for chunk in request.stream():
        # Past a declared length that was short, the slice grows the buffer.
        body[filled:filled + len(chunk)] = chunk
        filled += len(chunk)
    del body[filled:]
    return body


def transcribe(wav, model, abandoned=None):
    """The answer to a transcription of `wav` (a WAV's bytes) by `model`;
    once `abandoned` (an Event) is set, no one waits for it."""
    try:
        recogniser = _loaded("stt", model)
    except RuntimeFailure as error:
        raise HTTPException(status_code=503, detail=str(error))
    try:
        result = _generated(recogniser, wav, abandoned)
    except RuntimeFailure as error:
        raise HTTPException(status_code=503, detail=str(error))
    except Exception as error:  # an unreadable upload
        raise HTTPException(status_code=400, detail="could not read the audio: %s" % error)
    return {"text": result.text}


def _generated(recogniser, wav, abandoned):
    """The recogniser's result for the take `wav`. A decode cut short by its
    worker's end (one that stopped answering is ended) is run once more on
    the worker started in its place."""
    try:
        return recogniser.generate(wav, abandoned=abandoned)
    except WorkerRestarted:
        return recogniser.generate(wav, abandoned=abandoned)


class SpeechRequest(BaseModel):
    model: str
    input: str
    voice: str = "af_heart"
    speed: float = 1.0
    lang_code: str = ""
    response_format: str = "wav"


def language_of(voice):
    return voice[:1] if voice[:1] in ("a", "b", "e", "f", "i", "p", "j", "z", "h") else "a"


def pipeline_for(model_name, lang_code):
    from mlx_audio.tts.models.kokoro import KokoroPipeline
    return KokoroPipeline(lang_code=lang_code, model=_loaded("tts", model_name), repo_id=model_name)


@app.post("/v1/audio/speech")
def speech(request: SpeechRequest):
    if request.response_format != "wav":
        raise HTTPException(status_code=400, detail="only wav is available")
    pipeline = pipeline_for(request.model, request.lang_code or language_of(request.voice))
    chunks = [np.asarray(result.audio).reshape(-1)
              for result in pipeline(request.input, voice=request.voice, speed=request.speed)
              if result.audio is not None]
    samples = np.concatenate(chunks) if chunks else np.zeros(0, np.float32)
    return Response(content=wav_bytes(samples, 24000), media_type="audio/wav")


def main():
    parser = argparse.ArgumentParser(description="speech server")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--log-dir", default="")
    arguments = parser.parse_args()
    map_large_allocations()
    log_files.drop_what_the_disk_refuses()
    if arguments.log_dir:
        log_files.log_to(arguments.log_dir, ("uvicorn", "uvicorn.error", "uvicorn.access"))
    # The recogniser is loaded before the port opens, so that the first takes
    # do not wait for it. A model or runtime that will not load leaves the
    # server up: the log says why, and every transcription answers 503 with
    # the same reason.
    from mlx_audio.stt.models.parakeet.loading import load_recogniser
    try:
        load_recogniser(os.path.join(engine_root(), "models", MODEL_FOLDER_NAME))
    except RuntimeFailure as error:
        print("the recogniser did not load: %s" % error, file=sys.stderr, flush=True)
    import uvicorn
    # By import string, so that a script that imported and patched this module
    # before running it as the main module gets its patched `app` served.
    uvicorn.run("mlx_audio.server:app", host=arguments.host, port=arguments.port, workers=1)


if __name__ == "__main__":
    main()
