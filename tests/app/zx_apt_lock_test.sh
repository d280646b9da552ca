#!/usr/bin/env bash
# ./zx waits while another package installation holds the apt/dpkg lock, and
# still fails at once on any other apt error. A fake apt-get stands in.
set -u
here="$(cd "$(dirname "$0")/../.." && pwd)"
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
cat >"$fake/apt-get" <<'FAKE'
#!/usr/bin/env bash
n=$(cat "$FAKE_COUNT" 2>/dev/null || echo 0); echo $((n + 1)) >"$FAKE_COUNT"
if [ "$n" -lt "${FAKE_LOCKED_TIMES:-0}" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2; exit 100
fi
[ -n "${FAKE_OTHER_ERROR:-}" ] && { echo "E: Unable to locate package nosuch" >&2; exit 100; }
exit 0
FAKE
chmod +x "$fake/apt-get"
export PATH="$fake:$PATH" ZX_APT_STEP=0.1 ZX_FUNCTIONS_ONLY=1
# shellcheck source=/dev/null
source "$here/zx"
set +e
fail=0

export FAKE_COUNT="$fake/count1" FAKE_LOCKED_TIMES=3
apt_run apt-get install -y foo 2>/dev/null; rc=$?
[ "$rc" -eq 0 ] || { echo "FAIL: locked three times, then free: rc=$rc"; fail=1; }
[ "$(cat "$FAKE_COUNT")" -eq 4 ] || { echo "FAIL: expected 4 tries, got $(cat "$FAKE_COUNT")"; fail=1; }

export FAKE_COUNT="$fake/count2" FAKE_LOCKED_TIMES=0 FAKE_OTHER_ERROR=1
apt_run apt-get install -y nosuch 2>/dev/null; rc=$?
[ "$rc" -ne 0 ] || { echo "FAIL: another error must fail"; fail=1; }
[ "$(cat "$FAKE_COUNT")" -eq 1 ] || { echo "FAIL: another error is not retried"; fail=1; }
unset FAKE_OTHER_ERROR

export FAKE_COUNT="$fake/count3" FAKE_LOCKED_TIMES=1000 ZX_APT_WAIT=3
apt_run apt-get update 2>/dev/null; rc=$?
[ "$rc" -ne 0 ] || { echo "FAIL: a lock held for ever must end in failure"; fail=1; }

[ "$fail" -eq 0 ] && echo "zx apt lock: all cases passed"
exit "$fail"
