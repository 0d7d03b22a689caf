#!/usr/bin/env bash
# Creates a development engine folder: "mlx-venv", a Python environment made
# from Debian's /usr/bin/python3 that sees the system's packages (FastAPI,
# uvicorn, numpy), with Quorvane's Linux speech packages ("mlx", "mlx_audio")
# and the recogniser's runtime (its "runtime" folder) installed into it. The
# runtime comes from $QUORVANE_RECOGNISER (a folder that
# scripts/fetch-recogniser.sh made, as every build makes one), else from
# build/recogniser, else it is fetched into the user's cache. With --model, the
# dictation model is put in the folder's "models" too. Safe to run again.
#   scripts/make-engine.sh [--model] [ENGINE_FOLDER]   (default: $QV_ENGINE_ROOT,
#                                                      else $XDG_DATA_HOME/Quorvane)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
with_model=0
if [ "${1:-}" = --model ]; then
  with_model=1
  shift
fi
data="${XDG_DATA_HOME:-$HOME/.local/share}"
engine="${1:-${QV_ENGINE_ROOT:-$data/Quorvane}}"
venv="$engine/mlx-venv"

recogniser="${QUORVANE_RECOGNISER:-}"
if [ -z "$recogniser" ]; then
  recogniser="$root/build/recogniser"
  if [ ! -f "$recogniser/.complete" ]; then
    recogniser="${XDG_CACHE_HOME:-$HOME/.cache}/quorvane/recogniser"
    "$root/scripts/fetch-recogniser.sh" "$recogniser"
  fi
fi

mkdir -p "$engine"
if [ ! -x "$venv/bin/python" ]; then
  /usr/bin/python3 -m venv --system-site-packages --without-pip "$venv"
fi
site="$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')"
for package in mlx mlx_audio; do
  rm -rf "${site:?}/$package"
  cp -R "$root/src/platform/linux/engine/$package" "$site/$package"
  find "$site/$package" -name __pycache__ -prune -exec rm -rf {} +
done
rm -rf "$venv/runtime"
cp -R "$recogniser/runtime" "$venv/runtime"
if [ "$with_model" = 1 ]; then
  model="$engine/models/parakeet-tdt-0.6b-v3-bf16"
  mkdir -p "$model"
  cp "$recogniser/model/"* "$model/"
  cp "$root/resources/engine-model/config.json" "$model/config.json"
fi
"$venv/bin/python" -c 'import mlx.core, mlx_audio.server' >/dev/null
echo "engine folder ready: $engine"
