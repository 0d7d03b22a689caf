"""A stand-in for the audio package the speech server script patches: speech
recognition with the Moonshine model through ONNX Runtime, speech synthesis
with libespeak-ng, served by FastAPI and uvicorn."""
