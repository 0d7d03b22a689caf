#!/usr/bin/env bash
# Makes the engine distribution folder DIST from the Linux speech packages in
# ENGINE_SOURCES (mlx, mlx_audio) and the recogniser fetched into RECOGNISER
# (scripts/fetch-recogniser.sh):
#   DIST/mlx-venv.tar.gz              the engine environment, made in WORK with
#                                     Debian's /usr/bin/python3 (copies, no link
#                                     leaving it), with the recogniser's runtime
#                                     in its "runtime" folder; its own path is
#                                     written as @QUORVANE_VENV@ for the
#                                     installer to fill in
#   DIST/parakeet-tdt-0.6b-v3-bf16/   the dictation model: the recogniser's
#                                     model files and our config.json
#   make-engine-archive.sh ENGINE_SOURCES MODEL_CONFIG RECOGNISER WORK DIST
set -euo pipefail

sources="$1"
config="$2"
recogniser="$3"
work="$4"
dist="$5"
venv="$work/mlx-venv"
placeholder="@QUORVANE_VENV@"

rm -rf "$work" "$dist.partial"
mkdir -p "$work" "$dist.partial"
/usr/bin/python3 -m venv --system-site-packages --copies --without-pip "$venv"
site="$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')"
for package in mlx mlx_audio; do
  cp -R "$sources/$package" "$site/$package"
done
cp -R "$recogniser/runtime" "$venv/runtime"
find "$venv" -name __pycache__ -prune -exec rm -rf {} +
"$venv/bin/python" -c 'import mlx.core, mlx_audio.server' >/dev/null

# Every link stays inside the environment.
while IFS= read -r link; do
  target="$(readlink "$link")"
  case "$target" in
    /*|../*|*/../*|..) echo "link leaves the environment: $link -> $target" >&2; exit 1 ;;
  esac
done < <(find "$venv" -type l)

sed -i "s|$venv|$placeholder|g" "$venv/pyvenv.cfg"
for script in "$venv"/bin/*; do
  if [ -f "$script" ] && [ ! -L "$script" ] && grep -qI -e "$venv" "$script"; then
    sed -i "s|$venv|$placeholder|g" "$script"
  fi
done

tar -czf "$dist.partial/mlx-venv.tar.gz" -C "$work" --owner=0 --group=0 --numeric-owner --sort=name mlx-venv

model="$dist.partial/parakeet-tdt-0.6b-v3-bf16"
mkdir -p "$model"
cp "$config" "$model/config.json"
cp "$recogniser/model/"* "$model/"

rm -rf "$dist" "$work"
mv "$dist.partial" "$dist"
