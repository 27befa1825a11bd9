#!/bin/sh
# build/web/pl0: pl0 in its WebAssembly form, as a command: node runs
# build/web/pl0.js. Node opens /dev/null for reading and writing on a
# standard descriptor that is closed when it starts, before any script
# runs, so pl0.js alone cannot tell a closed standard output from /dev/null
# opened that way (as Python's subprocess.DEVNULL and the shell's
# 1<>/dev/null open it), which must run as on any /dev/null. This check,
# made before node starts, tells pl0.js which it is (web/node_launch.js).
here=$(dirname "$0")
if { true 3>&1; } 2>/dev/null; then
  exec node "$here/pl0.js" "$@"
fi
PL0_STDOUT_CLOSED=1 exec node "$here/pl0.js" "$@"
