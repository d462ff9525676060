#!/usr/bin/env bash
# `check` and `pack` as a teacher's script runs them, and the archive read back by other zip
# readers: Info-ZIP's `unzip -t` and Python's zipfile.
set -uo pipefail
editor="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export LOCALAPPDATA="$home" USERPROFILE="$home" HOME="$home"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

project="$home/분수 퀴즈"
mkdir -p "$project/dist/assets" "$project/dist/이미지"
printf '<h1>분수 퀴즈</h1>\n' >"$project/dist/index.html"
printf 'console.log(1);\n' >"$project/dist/assets/app.js"
printf '설명\n' >"$project/dist/이미지/설명.txt"
: >"$project/dist/empty.css"

# check: allowed
out="$("$editor" check "$project" 2>"$home/err")"; status=$?
if [ "$status" -eq 0 ] && [[ "$out" == '{"copyright":{"status":"clean","totalFiles":4,'* ]] &&
   [[ "$out" == *'"verdict":{"ok":true,"reason":"","message":""},"findings":[],'* ]] && [ ! -s "$home/err" ]; then
  ok "check allows a clean build"
else
  fail "check clean: status $status, stdout [$out], stderr [$(cat "$home/err")]"
fi

# the same object as the workspace row inspectDeploy (times aside: each process checks afresh)
row="$("$editor" invoke workspace inspectDeploy "{\"root\":\"$project\"}" 2>"$home/err")"
untimed() { sed -E 's/"(checkedAt|lastCheckedAt)":"[^"]*"/"\1":""/g'; }
if [ "$(untimed <<<"$row")" = "$(untimed <<<"$out")" ]; then ok "check prints the row's answer"; else fail "row [$row] vs check [$out]"; fi

# pack twice: the same bytes; both readers accept the archive
"$editor" pack "$project" "$home/one.zip" 2>"$home/err" || fail "pack: $(cat "$home/err")"
"$editor" pack "$project" "$home/two.zip" 2>"$home/err" || fail "pack again: $(cat "$home/err")"
if cmp -s "$home/one.zip" "$home/two.zip"; then ok "two packings are byte-identical"; else fail "packings differ"; fi
if unzip -t "$home/one.zip" >"$home/unzip.log" 2>&1; then ok "unzip -t"; else fail "unzip -t: $(cat "$home/unzip.log")"; fi
if python3 - "$home/one.zip" <<'PY'
import hashlib, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    names = [i.filename for i in z.infolist()]
    assert names == ["assets/app.js", "empty.css", "index.html", "이미지/설명.txt",
                     "content-inventory.json"], names
    for i in z.infolist():
        assert i.compress_type == zipfile.ZIP_DEFLATED, i
        assert i.flag_bits & 0x08, i
        assert bool(i.flag_bits & 0x800) == (i.filename != i.filename.encode().decode("ascii", "ignore")), i
        assert i.date_time == (1980, 0, 0, 0, 0, 0), i.date_time
        assert i.external_attr == 0 and i.extra == b"" and i.comment == b"", i
    inventory = z.read("content-inventory.json").decode()
    expected = {n: hashlib.sha256(z.read(n)).hexdigest() for n in names[:-1]}
    assert inventory == json.dumps({"files": dict(sorted(expected.items())), "kind": "artifact-inventory",
                                    "rightsVerified": True}, separators=(",", ":"), ensure_ascii=False), inventory
PY
then ok "python zipfile"; else fail "python zipfile"; fi

# a failed pack leaves no archive behind
"$editor" pack "$project" "$home/no-such-dir/out.zip" 2>"$home/err"; status=$?
if [ "$status" -eq 1 ] && [ -s "$home/err" ]; then ok "pack into a missing folder fails"; else fail "pack missing folder: $status"; fi

# a student's name or a key planted in a built file refuses the deploy, in Korean
expect_refusal() {  # NAME REASON STDERR_REGEX FILE CONTENT
  printf '%s\n' "$5" >"$project/dist/$4"
  out="$("$editor" check "$project" 2>"$home/err")"; status=$?
  err="$(cat "$home/err")"
  if [ "$status" -eq 1 ] && [[ "$out" == *"\"verdict\":{\"ok\":false,\"reason\":\"$2\""* ]] && [[ "$err" =~ $3 ]]; then
    ok "$1"
  else
    fail "$1: status $status, stdout [$out], stderr [$err]"
  fi
  "$editor" pack "$project" "$home/refused.zip" 2>"$home/err"; status=$?
  if [ "$status" -eq 1 ] && [ ! -e "$home/refused.zip" ] && [ "$(cat "$home/err")" = "$err" ]; then
    ok "$1 (pack)"
  else
    fail "$1 (pack): status $status"
  fi
  rm -f "$project/dist/$4"
}
expect_refusal "student name" student '^배포 아티팩트에 학생 식별자가 포함되어 있어 배포가 전면 차단되었습니다' roster.js "const student_name = '김민수';"
expect_refusal "planted key" secret '^배포 아티팩트에서 비밀 키/토큰이 발견되어 배포가 차단되었습니다: 파일 key.js 에 민감 정보\(aws_access_key\) 포함$' key.js "const k = 'AKIAABCDEFGHIJKLMNOP';"
expect_refusal "unregistered picture" restricted '\(제한 0, 미확인 1, 검토 0\)$' logo.png "png"

"$editor" check 2>/dev/null; [ $? -eq 2 ] && ok "check without a folder is a usage error" || fail "check usage"
exit "$failures"
