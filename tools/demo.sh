#!/usr/bin/env bash
# make demo: builds kiv.dll and the demo editor (examples/editor), then starts it.
#
#   On Windows (MSYS or MinGW shell): runs the editor.
#   On Linux with a display: runs it under Wine, in its own prefix build/demo-prefix.
#   On Linux without a display (or with KIV_DEMO_HEADLESS=1): runs the editor's
#   scripted session under an Xvfb of its own and saves screenshots to out/demo-*.png.
#
# Arguments are passed to the editor (files to open, for instance).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/out
exe=$root/build/win/api/kivdemo.exe

say() { echo "demo: $*" >&2; }

make -C "$root" all

[[ -f $exe ]] || { say "the build made no $exe"; exit 1; }

case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*) exec "$exe" "$@" ;;
esac
[[ "${OS:-}" == Windows_NT ]] && exec "$exe" "$@"

export WINEPREFIX=$root/build/demo-prefix
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Z:\ is the whole Unix file system in every Wine prefix.
windows_path() { local p; p=$(cd "$1" && pwd); printf 'Z:%s' "${p//\//\\}"; }

boot_prefix() {
  [[ -f $WINEPREFIX/.kiv-ready ]] && return 0
  say "creating the Wine prefix $WINEPREFIX (once)"
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || { say "wineboot failed"; exit 1; }
  touch "$WINEPREFIX/.kiv-ready"
}

have_display() {
  [[ -n "${DISPLAY:-}" ]] && xdotool getdisplaygeometry >/dev/null 2>&1
}

if [[ "${KIV_DEMO_HEADLESS:-}" != 1 ]] && have_display; then
  boot_prefix
  say "starting the editor under Wine on $DISPLAY"
  exec wine "$exe" "$@"
fi

xvfb_pid=
stop_all() {
  wineserver -k 2>/dev/null || true  # the server of this prefix only
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap stop_all EXIT

start_xvfb() {
  local n
  for n in $(seq 70 169); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -nolisten tcp -screen 0 1024x768x24 </dev/null >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if [[ -S /tmp/.X11-unix/X$n ]]; then export DISPLAY=:$n; return 0; fi
      sleep 0.05
    done
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  done
  say "no free X display"; exit 1
}

start_xvfb
say "no display: running the scripted session on Xvfb $DISPLAY"
boot_prefix
mkdir -p "$out"
rm -f "$out"/demo-*.png "$out"/demo-*.bmp
status=0
LANG=${KIV_DEMO_LANG:-C.UTF-8} timeout -k 5 120 wine "$exe" --script --shots "$(windows_path "$out")" || status=$?

convert=convert
[[ -x /usr/bin/convert ]] && convert=/usr/bin/convert
shots=()
for bmp in "$out"/demo-*.bmp; do
  [[ -f $bmp ]] || continue
  "$convert" "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  shots+=("${bmp%.bmp}.png")
done
if (( ${#shots[@]} )); then
  say "screenshots:"
  printf '  %s\n' "${shots[@]}"
else
  say "no screenshots were taken"
fi
(( status == 0 )) || say "the scripted session reported disagreements (exit $status)"
exit "$status"
