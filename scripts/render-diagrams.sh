#!/usr/bin/env bash
# Draws the diagrams of docs/architecture.md from their Graphviz sources:
# docs/architecture/*.dot -> docs/architecture/*.svg. Needs Graphviz
# (bash scripts/install-dependencies.sh --docs).
set -euo pipefail
cd "$(dirname "$0")/.."

command -v dot >/dev/null || {
    echo "render-diagrams: dot is missing (Debian package graphviz; bash scripts/install-dependencies.sh --docs)" >&2
    exit 3
}
for source in docs/architecture/*.dot; do
    dot -Tsvg "$source" -o "${source%.dot}.svg"
    echo "drew ${source%.dot}.svg"
done
