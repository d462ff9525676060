#!/bin/sh
# Installs Tavelund Editor for this user only: no root, no network.
#
#   ./install.sh              install (or replace an earlier per-user install)
#   ./install.sh --uninstall  remove what an earlier run installed
#
# Where things go ($XDG_DATA_HOME defaults to ~/.local/share):
#   $XDG_DATA_HOME/tavelund-editor/   the two programs, this script and the list of installed files
#   ~/.local/bin/tavelund-editor      a link to the program
#   $XDG_DATA_HOME/applications, icons/hicolor, metainfo   menu entry, icons, software-centre data
# Uninstalling removes exactly the files in that list; the teacher's projects and settings (the
# TavelundEditor folder) are never touched.
set -eu

say() { printf '%s\n' "$*"; }
fail() { printf '설치 실패: %s\n' "$*" >&2; exit 1; }

[ -n "${HOME:-}" ] || fail "HOME이 설정되어 있지 않습니다."
case "$HOME" in /*) ;; *) fail "HOME이 절대 경로가 아닙니다: $HOME" ;; esac
# XDG_DATA_HOME counts only as an absolute path (the base-directory rules say to ignore others).
data_home="${XDG_DATA_HOME:-}"
case "$data_home" in /*) ;; *) data_home="$HOME/.local/share" ;; esac
nl='
'
case "$HOME$data_home" in *"$nl"*) fail "경로에 줄바꿈 문자가 있습니다." ;; esac

# Everything this script writes or removes lies under one of these two folders.
ours() {
  case "$1" in "$HOME"/*|"$data_home"/*) return 0 ;; esac
  return 1
}

app_dir="$data_home/tavelund-editor"
bin_dir="$HOME/.local/bin"
manifest="$app_dir/installed-files"
program="$app_dir/tavelund-editor"

# Removes what the list names: files and links first, then the folders an install made, deepest
# first, and only while they are empty (a folder someone else also uses stays).
uninstall() {
  [ -f "$manifest" ] || return 0
  while IFS= read -r entry; do
    kind="${entry%% *}"
    path="${entry#* }"
    ours "$path" || continue  # a list edited by hand cannot reach further
    case "$kind" in
      file) [ -f "$path" ] && [ ! -L "$path" ] && rm -f "$path" ;;
      link)
        # Only our own link: another program of the same name stays.
        [ -L "$path" ] && [ "$(readlink "$path")" = "$program" ] && rm -f "$path" ;;
    esac
  done <"$manifest"
  made_dirs="$(grep '^dir ' "$manifest" | cut -c5- | sort -r)"
  rm -f "$manifest" "$app_dir/install.sh"
  printf '%s\n' "$made_dirs" | while IFS= read -r dir; do
    if [ -n "$dir" ] && ours "$dir"; then rmdir "$dir" 2>/dev/null || true; fi
  done
}

if [ "${1:-}" = "--uninstall" ]; then
  uninstall
  say "타벨룬드 에디터를 제거했습니다. 프로젝트와 설정은 그대로 남아 있습니다."
  exit 0
fi
[ $# -eq 0 ] || fail "알 수 없는 인자입니다: $1 (사용법: ./install.sh [--uninstall])"

here="$(cd "$(dirname "$0")" && pwd)"
[ -x "$here/lib/tavelund-editor" ] && [ -x "$here/lib/tavelund-editor-window" ] ||
  fail "압축을 푼 폴더에서 실행해 주세요 ($here/lib에 프로그램이 없습니다)."

# A new install replaces an earlier one completely.
uninstall

new_list="$(mktemp)"
trap 'rm -f "$new_list"' EXIT

# Creates each missing folder of a path and records it, so uninstalling removes only those.
make_dirs() {
  [ -d "$1" ] && return 0
  ours "$1" || fail "설치할 폴더를 만들 수 없습니다: $1"
  make_dirs "$(dirname "$1")"
  mkdir -m 755 "$1"
  printf 'dir %s\n' "$1" >>"$new_list"
}

# put SOURCE DESTINATION MODE: copies through a temporary name, so a reader never sees half a file.
put() {
  make_dirs "$(dirname "$2")"
  cp "$1" "$2.part.$$"
  chmod "$3" "$2.part.$$"
  mv -f "$2.part.$$" "$2"
  printf 'file %s\n' "$2" >>"$new_list"
}

make_dirs "$app_dir"
put "$here/lib/tavelund-editor" "$app_dir/tavelund-editor" 755
put "$here/lib/tavelund-editor-window" "$app_dir/tavelund-editor-window" 755
put "$here/install.sh" "$app_dir/install.sh" 755

(cd "$here/share" && find . -type f | sort) | while IFS= read -r file; do
  file="${file#./}"
  case "$file" in
    applications/*.desktop)
      # The menu entry starts the program where it now is: quoted as the desktop-entry rules
      # ask (\ " ` $ escaped inside the quotes, each escape doubled as a string, % as %%).
      exec_value="\"$(printf '%s' "$program" | sed -e 's/[\\"`$]/\\\\&/g' -e 's/%/%%/g')\""
      while IFS= read -r line; do
        case "$line" in
          *@EXEC@*) printf '%s%s\n' "${line%%@EXEC@*}" "$exec_value" ;;
          *) printf '%s\n' "$line" ;;
        esac
      done <"$here/share/$file" >"$new_list.desktop"
      put "$new_list.desktop" "$data_home/$file" 644
      rm -f "$new_list.desktop"
      ;;
    *) put "$here/share/$file" "$data_home/$file" 644 ;;
  esac
done

make_dirs "$bin_dir"
if [ -e "$bin_dir/tavelund-editor" ] || [ -L "$bin_dir/tavelund-editor" ]; then
  say "알림: $bin_dir/tavelund-editor 가 이미 있어 바꾸지 않았습니다. 메뉴의 '타벨룬드 에디터'로 실행하세요."
else
  ln -s "$program" "$bin_dir/tavelund-editor"
  printf 'link %s\n' "$bin_dir/tavelund-editor" >>"$new_list"
fi

mv "$new_list" "$manifest"
trap - EXIT

# The window needs the desktop libraries; the command line and serve mode do not.
missing="$(ldd "$app_dir/tavelund-editor-window" 2>/dev/null | sed -n 's/^[[:space:]]*\([^ ]*\) => not found.*/\1/p' | tr '\n' ' ')"
say "타벨룬드 에디터를 설치했습니다: $app_dir"
if [ -n "$missing" ]; then
  say "주의: 에디터 창에 필요한 라이브러리가 없습니다: $missing"
  say "      관리자에게 다음 설치를 요청하세요: sudo apt install libgtk-3-0 libwebkit2gtk-4.1-0 libayatana-appindicator3-1 libsecret-1-0 fonts-noto-cjk"
  say "      그동안은 'tavelund-editor --serve'로 브라우저에서 쓸 수 있습니다."
fi
case ":${PATH:-}:" in
  *":$bin_dir:"*) ;;
  *) say "알림: $bin_dir 가 PATH에 없습니다. 다시 로그인하거나 메뉴에서 실행하세요." ;;
esac
say "제거하려면: $app_dir/install.sh --uninstall"
