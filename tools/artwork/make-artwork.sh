#!/usr/bin/env bash
# Regenerates the pedal's ten pictures in resources/ and the previews in docs/ from
# scratch. Needs the artwork tools: scripts/install-dependencies.sh --artwork
# (POV-Ray, Debian's Python 3 with NumPy and Pillow, the GNU Typewriter font).
#   tools/artwork/make-artwork.sh                  all pictures
#   tools/artwork/make-artwork.sh --only labels    just some (names without .png)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# Debian's interpreter, which has python3-numpy and python3-pil.
exec /usr/bin/python3 "$here/generate.py" "$@"
