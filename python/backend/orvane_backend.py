"""orvane's build backend: meson-python's, or, where this Python cannot import it, the two ways to get it.

pyproject.toml names this module (through backend-path) in place of mesonpy itself, so that a build
with --no-build-isolation on an interpreter without meson-python (pyenv, conda, a venv without the
system's packages) ends in advice instead of "No module named 'mesonpy'".
"""

import sys

try:
    import mesonpy
except ImportError as error:
    raise SystemExit(f"""\
orvane: this Python ({sys.executable}) cannot import meson-python, which builds orvane's module
({error}). Either:
  - with a package index, let pip fetch meson-python and pybind11 for the build:
        python -m pip install .
  - offline on Debian, build with Debian's own Python and packages:
        sudo apt-get install g++ python3-dev python3-venv python3-pip python3-mesonpy meson \\
            ninja-build pkg-config pybind11-dev python3-numpy
        /usr/bin/python3 -m venv --system-site-packages VENV
        VENV/bin/python -m pip install --no-build-isolation .""") from None

# The hooks meson-python defines (build_editable and its requirements only in its later releases).
for _hook in ("build_wheel", "build_sdist", "build_editable", "get_requires_for_build_wheel",
              "get_requires_for_build_sdist", "get_requires_for_build_editable",
              "prepare_metadata_for_build_wheel", "prepare_metadata_for_build_editable"):
    if hasattr(mesonpy, _hook):
        globals()[_hook] = getattr(mesonpy, _hook)
del _hook
