"""python3 -m standin_host DRAWING.dxf: the host without its launcher."""

import sys

from .server import main

sys.exit(main())
