"""Lets the examples import groundlab straight from the source folder.

The module is found where Python finds it (installed, or on PYTHONPATH),
else in the build that scripts/demo makes (build-release/python). It needs
NumPy: a python3 without it (one of its own beside the system's) hands the
example on to the Python the module was built for.
"""

import os
import sys
from pathlib import Path


def _package():
    """The groundlab package's folder on the module search path, if any."""
    for entry in sys.path:
        folder = Path(entry or ".") / "groundlab"
        if (folder / "__init__.py").is_file():
            return folder
    return None


_build = Path(__file__).resolve().parent.parent / "build-release" / "python"
if _package() is None and (_build / "groundlab").is_dir():
    sys.path.insert(0, str(_build))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [str(_build), os.environ.get("PYTHONPATH")]))

_folder = _package()
if _folder is None:
    sys.exit("groundlab is not built: build the project (scripts/demo), or set PYTHONPATH to BUILD/python")
try:
    import numpy  # noqa: F401
except ImportError:
    _built_for = (_folder / "interpreter.txt").read_text().strip()
    if _built_for and Path(_built_for).resolve() != Path(sys.executable).resolve():
        os.execv(_built_for, [_built_for, *sys.argv])
    raise
