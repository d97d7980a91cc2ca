#!/bin/sh
# Runs the browser tests: puppeteer-core from the lock file (npm ci, unless this
# very lock is installed already), then node's test runner over every test file.
# SERVER_BINARY and BRIDGE_BINARY name the programs under test; chromium comes
# from PATH.
set -eu
cd "$(dirname "$0")"
if ! [ node_modules/.package-lock.json -nt package-lock.json ]; then
    npm ci --prefer-offline --no-audit --no-fund
fi
# One file at a time: all use ports 2500 and 2501 (and node 18 knows no --test-concurrency).
status=0
for file in chat.test.mjs resume.test.mjs bridge.test.mjs; do
    node --test "$file" || status=1
done
exit $status
