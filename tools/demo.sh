#!/usr/bin/env bash
# make demo: builds kiv.dll and the demo editor (examples/editor), then starts it.
#
#   On Windows (MSYS or MinGW shell): runs the editor.
#   On Linux with a display: runs it under Wine, in its own prefix (build/demo).
#   On Linux without a display (or with KIV_DEMO_HEADLESS=1): runs the editor's
#   scripted session under an Xvfb of its own and saves screenshots to out/demo-*.png
#   (KIV_DEMO_LANG=zh_CN.UTF-8 for the Chinese session).
# Prefix, display and wineserver are tools/wine-env.sh's, as for the tests.
#
# Arguments are passed to the editor (files to open, for instance).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/out
win_dir=$root/build/win
exe=$win_dir/api/kivdemo.exe
dll=$win_dir/api/kiv.dll
wine_env=$root/tools/wine-env.sh
# The demo's own prefix, display and wineserver, apart from the tests'.
demo_dir=$root/build/demo

say() { echo "demo: $*" >&2; }

make -C "$root" win

[[ -f $exe ]] || { say "the build made no $exe"; exit 1; }

case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*) exec "$exe" "$@" ;;
esac
[[ "${OS:-}" == Windows_NT ]] && exec "$exe" "$@"

have_display() {
  [[ -n "${DISPLAY:-}" ]] && xdotool getdisplaygeometry >/dev/null 2>&1
}

trap 'bash "$wine_env" cleanup "$demo_dir"' EXIT

if [[ "${KIV_DEMO_HEADLESS:-}" != 1 ]] && have_display; then
  bash "$wine_env" setup "$demo_dir" --use-display >&2
  say "starting the editor under Wine on $DISPLAY"
  bash "$wine_env" run "$demo_dir" --timeout 0 "$dll" "$exe" "$@"
  exit
fi

bash "$wine_env" setup "$demo_dir" >&2
say "no display: running the scripted session on an Xvfb of its own"
mkdir -p "$out"
rm -f "$out"/demo-*.png "$out"/demo-*.bmp
lang=()
[[ "${KIV_DEMO_LANG:-}" == zh* ]] && lang=(--chinese)
status=0
bash "$wine_env" run "$demo_dir" "${lang[@]}" --timeout 120 "$dll" "$exe" \
  --script --shots "$(bash "$wine_env" path "$out")" || status=$?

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
