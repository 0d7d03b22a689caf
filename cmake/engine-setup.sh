# Builds the speech engine environment in the folder given as the only
# argument: a venv of Debian's python3 that sees the system's packages, with
# the speech packages carried below installed into it, and the recogniser's
# runtime (ONNX Runtime's npm packages, checked against the digests of their
# tarballs) fetched with npm into its "runtime" folder, from npm's cache when
# it holds them (a machine that built the program), else from the registry.
# Run by /bin/sh; POSIX only.
set -eu
target="$1"
python=/usr/bin/python3

echo "creating virtual environment at $target"
rm -rf "$target"
"$python" -m venv --system-site-packages --copies --without-pip "$target"
site="$("$target/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')"
echo "installing collected packages: mlx, mlx_audio"
base64 -d <<'PACKAGES' | tar -xzf - -C "$site" --no-same-owner
@PACKAGES@
PACKAGES
echo "fetching the recogniser's runtime"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
runtime="$target/runtime/node_modules"
for entry in "onnxruntime-node 1.31.1 d7a3de2b1bba92614abc74af909cc0ba4f4dd5347735418794edeb58cfef2d22" \
             "onnxruntime-common 1.31.1 967acac0c2a22122461e526aeda07305da7289d94f276920d8a6919483f07bfc"; do
  set -- $entry
  tarball="$(cd "$work" && npm pack --silent --prefer-offline "$1@$2" | tail -n 1)"
  if [ -z "$tarball" ]; then
    echo "npm could not fetch $1@$2" >&2
    exit 1
  fi
  echo "$3  $work/$tarball" | sha256sum -c --quiet
  mkdir -p "$work/$1" "$runtime/$1"
  tar -xzf "$work/$tarball" -C "$work/$1" --no-same-owner
  cp "$work/$1/package/package.json" "$work/$1/package/README.md" "$runtime/$1/"
done
cp -R "$work/onnxruntime-node/package/dist" "$runtime/onnxruntime-node/dist"
mkdir -p "$runtime/onnxruntime-node/bin/napi-v6/linux"
cp -R "$work/onnxruntime-node/package/bin/napi-v6/linux/x64" "$runtime/onnxruntime-node/bin/napi-v6/linux/x64"
mkdir -p "$runtime/onnxruntime-common/dist"
cp -R "$work/onnxruntime-common/package/dist/cjs" "$runtime/onnxruntime-common/dist/cjs"
(cd "$target/runtime" && find node_modules -type f -printf '%s %p\n' | LC_ALL=C sort -k2) >"$target/runtime/FILES"
echo "verifying"
"$target/bin/python" -c 'import mlx_audio.server'
echo "successfully installed mlx mlx_audio"
