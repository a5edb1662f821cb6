#!/usr/bin/env bash
# Starts the demo: for now it lists the programs built so far; the Tool Box on the simulated
# printer arrives with the application shell.
set -euo pipefail
build_dir=${1:-build}
shift || true
bin="$build_dir/bin"
echo "Built programs in $bin:"
find "$bin" -maxdepth 1 -type f -executable -printf '  %f\n' | sort
if [[ -x "$bin/vnreg" ]]; then
    echo "Registry of this demo (vnreg export):"
    "$bin/vnreg" export HKEY_LOCAL_MACHINE || true
fi
