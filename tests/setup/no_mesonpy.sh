#!/bin/sh
# pip install --no-build-isolation on a Python that cannot import meson-python ends in advice that
# names both ways to build, not in "No module named 'mesonpy'".
# Run as: no_mesonpy.sh <python> <sources> <scratch folder>
python=$1 src=$2 dir=$3
rm -rf "$dir"
"$python" -m venv "$dir" || exit 1
if out=$("$dir/bin/python" -m pip install --no-build-isolation --no-index "$src" 2>&1); then
  echo "$out"; echo "built without meson-python"; exit 1
fi
for advice in "cannot import meson-python" "python -m pip install ." "-m venv --system-site-packages" \
              "pip install --no-build-isolation ."; do
  echo "$out" | grep -qF -- "$advice" || { echo "$out"; echo "no advice: $advice"; exit 1; }
done
rm -rf "$dir"
