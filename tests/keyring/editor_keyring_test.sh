#!/usr/bin/env bash
# The editor program keeps the device token in the desktop's Secret Service from its start:
#   tests/keyring/with_private_keyring [--no-service] tests/keyring/editor_keyring_test.sh EDITOR
# With a keyring daemon the token saved by one `invoke` is found by the next and removed by a
# third; without any Secret Service, saving fails with the Korean explanation and nothing is kept.
set -uo pipefail
editor="$1"
[ -n "${TAVELUND_KEYRING_TEST_ROOT:-}" ] || { echo "run through with_private_keyring" >&2; exit 2; }
failures=0
service=1
if ! dbus-send --session --dest=org.freedesktop.DBus --type=method_call --print-reply \
     /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets \
     2>/dev/null | grep -q "boolean true"; then
  service=0
fi
unset TAVELUND_DEVICE_TOKEN

expect() {  # expect NAME WANT_STATUS WANT_STDOUT WANT_STDERR_PREFIX -- ARGS...
  local name="$1" want_status="$2" want_out="$3" want_err="$4"
  shift 5
  local out err status
  out="$("$editor" "$@" 2>"$TAVELUND_KEYRING_TEST_ROOT/stderr")"
  status=$?
  err="$(cat "$TAVELUND_KEYRING_TEST_ROOT/stderr")"
  if [ "$status" -ne "$want_status" ] || [ "$out" != "$want_out" ] || [[ "$err" != "$want_err"* ]]; then
    echo "FAIL $name: status $status, stdout [$out], stderr [$err]"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# The token is nowhere in clear under the run's folders (the keyring daemon's files included).
check_not_in_clear() {
  if grep -rqa --exclude=stderr -- "$token" "$TAVELUND_KEYRING_TEST_ROOT"; then
    echo "FAIL token-in-clear: $(grep -rla --exclude=stderr -- "$token" "$TAVELUND_KEYRING_TEST_ROOT")"
    failures=$((failures + 1))
  else
    echo "ok   token-never-in-clear"
  fi
}

token="tvt_editor-probe-41d7"
if [ "$service" = 1 ]; then
  expect save 0 '{"hasDeviceToken":true,"maskedToken":"tvt_****"}' '' -- \
    invoke workspace saveDeviceToken "{\"deviceToken\":\"$token\"}"
  expect found-by-the-next-process 0 '{"account":null,"hasDeviceToken":true}' '' -- \
    invoke workspace getLinkedAccount
  check_not_in_clear
  expect unlink 0 '{"hasDeviceToken":false}' '' -- invoke workspace unlinkDevice
  expect gone 0 '{"account":null,"hasDeviceToken":false}' '' -- invoke workspace getLinkedAccount
else
  expect save-without-a-keyring 1 '' \
    '기기 토큰을 키체인에 저장하지 못했습니다: 키체인을 사용할 수 없습니다 (잠겨 있거나 비밀 저장 서비스가 없습니다)' -- \
    invoke workspace saveDeviceToken "{\"deviceToken\":\"$token\"}"
  expect nothing-kept 0 '{"account":null,"hasDeviceToken":false}' '' -- invoke workspace getLinkedAccount
  check_not_in_clear
fi
exit "$failures"
