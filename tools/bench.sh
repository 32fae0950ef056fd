#!/usr/bin/env bash
# make bench: what kiv costs against the work it cannot avoid.
#
#   1. builds the native engine benchmarks (build/bench-native) and the DLL
#      benchmarks with a kiv.dll of their own, 32-bit (build/bench-win) and
#      64-bit (build/bench-win64; dist/ is left alone);
#   2. runs the native ones, then the DLL ones of each architecture under
#      Wine with their own prefix, Xvfb and wineserver (tools/wine-env.sh),
#      stopped on exit;
#   3. prints one table and writes out/bench.json with every row;
#   4. draws out/memory.png: memory held against pushes while a 1 MiB
#      document is typed into, kiv beside plain copies (gnuplot).
#
# Nothing here fails on a missed target: the table says which were missed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
native_dir=build/bench-native
win_dir=build/bench-win
win64_dir=build/bench-win64
out_dir=out
native_rows=$out_dir/bench-native.tsv
dll_rows=$out_dir/bench-dll.tsv
dll64_rows=$out_dir/bench-dll64.tsv
json=$out_dir/bench.json
native_series=$out_dir/memory-native.dat
dll_series=$out_dir/memory-dll.dat
plot=$out_dir/memory.png
wine_env=tools/wine-env.sh

say() { echo "bench: $*" >&2; }

build() {
  say "building the native benchmarks in $native_dir"
  cmake -S . -B "$native_dir" -DCMAKE_BUILD_TYPE=Release -DKIV_BENCH=ON >/dev/null
  cmake --build "$native_dir" -j "$jobs" --target kiv_bench_engine
  say "building kiv.dll and the DLL benchmarks in $win_dir"
  cmake -S . -B "$win_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKIV_BENCH=ON >/dev/null
  cmake --build "$win_dir" -j "$jobs" --target kiv_bench_dll
  say "building the 64-bit kiv.dll and DLL benchmarks in $win64_dir"
  cmake -S . -B "$win64_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKIV_BENCH=ON >/dev/null
  cmake --build "$win64_dir" -j "$jobs" --target kiv_bench_dll
}

run_native() {
  say "running the native benchmarks"
  "$native_dir/bench/engine/kiv_bench_engine" --rows="$native_rows" --memory-series="$native_series"
}

wine_dir=
stop_wine() {
  if [[ -n $wine_dir ]]; then bash "$wine_env" cleanup "$wine_dir" || true; fi
}

# run_dll BUILD_DIR ROWS [SETUP_FLAGS...]: the DLL benchmarks of one tree.
run_dll() {
  local dir=$1 rows=$2
  shift 2
  say "running the DLL benchmarks of $dir under Wine"
  trap stop_wine EXIT
  bash "$wine_env" setup "$dir" "$@" >&2
  wine_dir=$dir
  local series=()
  [[ $dir == "$win_dir" ]] && series=(--memory-series="Z:$root/$dll_series")
  # Z: is the whole Unix file system in every Wine prefix.
  bash "$wine_env" run "$dir" --timeout 2400 "$dir/api/kiv.dll" \
    "$dir/bench/dll/kiv_bench_dll.exe" --rows="Z:$root/$rows" "${series[@]}"
  stop_wine
  wine_dir=
}

# Fields of a row: key what kiv baseline unit ratio target met note.
print_table() {
  awk -F'\t' '
    function num(v) { return v >= 1e5 ? sprintf("%.4g", v) : sprintf("%.2f", v) }
    BEGIN {
      format = "%-27s %-6s %12s %12s %-11s %7s %-14s %s\n"
      printf format, "row", "build", "kiv", "baseline", "unit", "ratio", "target", "met?"
    }
    FNR == 1 { build = FILENAME ~ /native/ ? "native" : FILENAME ~ /dll64/ ? "dll64" : "dll" }
    { sub(/\r$/, "") }
    {
      baseline = $4 > 0 ? num($4) : "-"
      ratio = $4 > 0 ? sprintf("%.3f", $6) : "-"
      printf format, $1, build, num($3), baseline, $5, ratio, $7, $8
      if ($8 == "yes") met++
      if ($8 == "no") missed++
    }
    END { printf "\n%d targets met, %d missed\n", met, missed }
  ' "$native_rows" "$dll_rows" "$dll64_rows"
}

write_json() {
  awk -F'\t' -v generated="$(date -u +%Y-%m-%dT%H:%M:%SZ)" '
    function str(s) { gsub(/\\/, "\\\\", s); gsub(/"/, "\\\"", s); return "\"" s "\"" }
    BEGIN { printf "{\n  \"generated\": %s,\n  \"rows\": [", str(generated) }
    FNR == 1 { build = FILENAME ~ /native/ ? "native" : FILENAME ~ /dll64/ ? "dll64" : "dll" }
    { sub(/\r$/, "") }
    {
      baseline = $4 > 0 ? $4 : "null"
      ratio = $4 > 0 ? $6 : "null"
      target = $7 == "-" ? "null" : str($7)
      met = $8 == "yes" ? "true" : ($8 == "no" ? "false" : "null")
      note = $9 == "-" ? "null" : str($9)
      printf "%s\n    {\"row\": %s, \"build\": %s, \"what\": %s, ", (n++ ? "," : ""), str($1), str(build), str($2)
      printf "\"kiv\": %s, \"baseline\": %s, \"unit\": %s, ", $3, baseline, str($5)
      printf "\"ratio\": %s, \"target\": %s, \"met\": %s, \"note\": %s}", ratio, target, met, note
    }
    END { printf "\n  ]\n}\n" }
  ' "$native_rows" "$dll_rows" "$dll64_rows" >"$json"
}

# Columns of a series: pushes, heap bytes kiv holds, bytes plain copies would hold.
draw_memory() {
  local series=() titles=()
  [[ -s $native_series ]] && series+=("$native_series") && titles+=("kiv, native 64-bit build")
  [[ -s $dll_series ]] && series+=("$dll_series") && titles+=("kiv.dll, 32-bit, under Wine")
  (( ${#series[@]} )) || { say "no memory series to draw"; return; }
  local lines="'${series[0]}' using 1:(\$3/1048576) with lines lw 2 dt 2 lc rgb '#c0392b' title 'plain copies (one per snapshot)'"
  lines+=", 2048 with lines lw 1 dt 3 lc rgb '#555555' title '2 GiB: all a 32-bit process has'"
  local colours=('#2471a3' '#229954')
  for i in "${!series[@]}"; do
    lines+=", '${series[$i]}' using 1:(\$2/1048576) with lines lw 2 lc rgb '${colours[$i]}' title '${titles[$i]}'"
  done
  gnuplot <<PLOT
set terminal pngcairo size 900,520 font ",11"
set output '$plot'
set title "Typing into a 1 MiB document, one push per keystroke"
set xlabel "pushes"
set ylabel "heap memory held (MiB)"
set logscale y
set format y "%g"
set grid
set key top left
plot $lines
PLOT
  say "drew $plot"
}

mkdir -p "$out_dir"
rm -f "$native_rows" "$dll_rows" "$dll64_rows" "$native_series" "$dll_series"
build
run_native
run_dll "$win_dir" "$dll_rows"
run_dll "$win64_dir" "$dll64_rows" --win64
echo
print_table
write_json
say "wrote $json"
draw_memory
