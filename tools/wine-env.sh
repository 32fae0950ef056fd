#!/usr/bin/env bash
# The Wine side of a test run: one private prefix, one Xvfb display and one
# persistent wineserver shared by every Windows program run in a build tree
# (its tests, the benchmarks, the demo).
#
#   wine-env.sh setup   BUILD_DIR [--win64] [--use-display]
#                                   boot the prefix (64-bit with --win64),
#                                   start Xvfb (or keep $DISPLAY) and wineserver
#   wine-env.sh cleanup BUILD_DIR   stop both
#   wine-env.sh run     BUILD_DIR [--chinese] [--dpi DPI] [--timeout SECONDS] DLL EXE [ARGS...]
#                                   run EXE under Wine with kiv.dll at DLL;
#                                   --timeout 0 lets it run as long as it likes;
#                                   --dpi runs it in a prefix of its own whose
#                                   screen has that DPI (LogPixels), booted at
#                                   the first such run and kept
#   wine-env.sh path    FILE        the Windows path of FILE in every prefix
#
# setup writes BUILD_DIR/wine-state.env (architecture, display and PIDs); run
# and cleanup read it. The exit status of run is the exit status of EXE;
# Wine's own chatter on stderr does not matter.
set -euo pipefail

die() { echo "wine-env: $*" >&2; exit 2; }

# Z:\ is the whole Unix file system in every Wine prefix.
windows_path() {
  local path
  path=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  printf 'Z:%s' "${path//\//\\}"
}

if [[ ${1:-} == path ]]; then
  (( $# == 2 )) || die "usage: $0 path FILE"
  windows_path "$2"
  exit 0
fi

(( $# >= 2 )) || die "usage: $0 setup|cleanup|run BUILD_DIR ..."
command=$1
mkdir -p "$2"
build_dir=$(cd "$2" && pwd)
shift 2

prefix=$build_dir/wine-prefix
booted=$build_dir/wine-prefix-booted  # never run in: what DPI prefixes are made from
state=$build_dir/wine-state.env
logs=$build_dir/wine-logs

# The architecture is the prefix's, chosen when it is set up.
WINEARCH=win32
if [[ -f $state ]]; then WINEARCH=$(sed -n 's/^WINEARCH=//p' "$state"); fi
export WINEPREFIX=$prefix
export WINEARCH
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Debian puts the 64-bit loader beside the 32-bit one, not on PATH.
wine_loader() {
  if [[ $WINEARCH == win64 ]]; then
    if [[ -x /usr/lib/wine/wine64 ]]; then echo /usr/lib/wine/wine64; else echo wine64; fi
  else
    echo wine
  fi
}

# Exists and is not a zombie (nobody may be reaping here).
alive() {
  local stat
  [[ -n "${1:-}" ]] && stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z ]]
}

is_our_xvfb() {
  alive "${1:-}" && [[ "$(cat "/proc/$1/comm" 2>/dev/null)" == Xvfb* ]]
}

stop_xvfb() {
  if is_our_xvfb "${1:-}"; then
    kill "$1" 2>/dev/null || true
    for _ in $(seq 50); do is_our_xvfb "$1" || return 0; sleep 0.1; done
    kill -9 "$1" 2>/dev/null || true
  fi
}

start_xvfb() {
  local n pid
  for n in $(seq 91 190); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    setsid Xvfb ":$n" -nolisten tcp -screen 0 1280x1024x24 \
      </dev/null >"$logs/xvfb.log" 2>&1 &
    pid=$!
    # Another run may take the same number first: then this Xvfb exits.
    for _ in $(seq 100); do
      if ! alive "$pid"; then pid=; break; fi
      [[ -S /tmp/.X11-unix/X$n ]] && { xvfb_display=:$n; xvfb_pid=$pid; return 0; }
      sleep 0.05
    done
    [[ -n "$pid" ]] && stop_xvfb "$pid"
  done
  die "no free X display in :91..:190"
}

# Foreground mode, so that $! is the server itself; the socket in its working
# directory appears once it accepts clients.
start_wineserver() {
  wineserver -k 2>/dev/null || true
  mkdir -p "$prefix"
  setsid wineserver -f -p </dev/null >"$logs/wineserver.log" 2>&1 &
  wineserver_pid=$!
  for _ in $(seq 200); do
    alive "$wineserver_pid" || die "wineserver exited; see $logs/wineserver.log"
    [[ -S /proc/$wineserver_pid/cwd/socket ]] && return 0
    sleep 0.05
  done
  die "wineserver did not come up"
}

# A prefix whose DLLs are hard links to those of from, and whose registry
# and user folders, which Wine writes, are copies.
linked_copy() {
  local from=$1 to=$2
  cp -al "$from" "$to"
  rm -rf "$to"/*.reg "$to/drive_c/users" "$to/.kiv-ready"
  cp -a "$from"/*.reg "$to/"
  cp -a "$from/drive_c/users" "$to/drive_c/users"
}

# What the DPI prefixes are made from: the booted prefix as it was before
# any test ran in it. The tests write its registry and its user folders
# (temporary files come and go) while another test makes a DPI prefix.
keep_booted_copy() {
  [[ "$(cat "$booted/.kiv-ready" 2>/dev/null)" == "$WINEARCH" ]] && return 0
  rm -rf "$booted"
  linked_copy "$prefix" "$booted"
  echo "$WINEARCH" >"$booted/.kiv-ready"
}

# A crash must end the test with winedbg's backtrace on stdout, not wait for
# someone to close its dialog.
# .kiv-ready holds the architecture the prefix was booted for.
boot_prefix() {
  [[ -f $prefix/system.reg && "$(cat "$prefix/.kiv-ready" 2>/dev/null)" == "$WINEARCH" ]] && return 0
  echo "wine-env: creating the $WINEARCH Wine prefix $prefix" >&2
  "$(wine_loader)" wineboot.exe -i >>"$logs/wineboot.log" 2>&1 ||
    { tail -20 "$logs/wineboot.log" >&2; die "wineboot failed; see $logs/wineboot.log"; }
  "$(wine_loader)" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >>"$logs/wineboot.log" 2>&1 || true
  wineserver -w
  echo "$WINEARCH" >"$prefix/.kiv-ready"
}

setup() {
  local use_display=0
  WINEARCH=win32
  while (( $# )); do
    case $1 in
      --win64) WINEARCH=win64; shift ;;
      --use-display) use_display=1; shift ;;
      *) die "setup: unknown option $1" ;;
    esac
  done
  mkdir -p "$logs"
  if [[ -f $state ]]; then
    # Left by a run that never reached its cleanup.
    stop_xvfb "$(sed -n 's/^XVFB_PID=//p' "$state")"
    rm -f "$state"
  fi
  # Half booted, or booted for the other architecture.
  if [[ -d $prefix && "$(cat "$prefix/.kiv-ready" 2>/dev/null)" != "$WINEARCH" ]]; then
    wineserver -k 2>/dev/null || true
    rm -rf "$prefix" "$booted"
  fi
  xvfb_pid=
  if (( use_display )); then
    [[ -n ${DISPLAY:-} ]] || die "setup --use-display: no DISPLAY"
    xvfb_display=$DISPLAY
  else
    start_xvfb
  fi
  export DISPLAY=$xvfb_display
  # Booted with a wineserver of its own, which saves the registry as it
  # exits: a DPI prefix is copied from what is on disk.
  boot_prefix
  keep_booted_copy
  start_wineserver
  printf 'WINEARCH=%s\nDISPLAY=%s\nXVFB_PID=%s\nWINESERVER_PID=%s\n' \
    "$WINEARCH" "$xvfb_display" "$xvfb_pid" "$wineserver_pid" >"$state.tmp"
  mv "$state.tmp" "$state"
  echo "wine-env: display $xvfb_display, Xvfb $xvfb_pid, wineserver $wineserver_pid"
}

# The system DPI is read once, when a process starts, from the prefix's
# registry, which every process of a prefix shares: a test at another DPI
# gets a prefix of its own, with a wineserver of its own, which Wine starts
# and ends with the test's processes. It is the booted prefix with another
# LogPixels: a second wineboot would take as long again and as much disk
# again (1.3 GB for win64), so the files Wine never writes (its DLLs) are
# hard links to the booted prefix's, and the registry and the user folders,
# which it does write, are copies.
use_dpi_prefix() {
  local dpi=$1
  [[ $dpi =~ ^[0-9]+$ ]] || die "--dpi $dpi: not a number"
  prefix=$build_dir/wine-prefix-dpi$dpi
  export WINEPREFIX=$prefix
  [[ -f $prefix/system.reg && "$(cat "$prefix/.kiv-ready" 2>/dev/null)" == "$WINEARCH $dpi" ]] && return 0
  [[ "$(cat "$booted/.kiv-ready" 2>/dev/null)" == "$WINEARCH" ]] || die "$booted is not booted"
  local log=$logs/prefix-dpi$dpi.log
  rm -rf "$prefix"
  echo "wine-env: making the $WINEARCH Wine prefix $prefix at $dpi DPI" >&2
  linked_copy "$booted" "$prefix"
  "$(wine_loader)" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    >"$log" 2>&1 || { tail -20 "$log" >&2; die "could not set LogPixels; see $log"; }
  wineserver -w
  echo "$WINEARCH $dpi" >"$prefix/.kiv-ready"
}

cleanup() {
  local xvfb_pid= dpi_prefix
  [[ -f $state ]] && xvfb_pid=$(sed -n 's/^XVFB_PID=//p' "$state")
  for dpi_prefix in "$build_dir"/wine-prefix-dpi*; do
    [[ -d $dpi_prefix ]] && WINEPREFIX=$dpi_prefix wineserver -k 2>/dev/null || true
  done
  wineserver -k 2>/dev/null || true
  stop_xvfb "$xvfb_pid"
  rm -f "$state"
}

run() {
  local chinese=0 seconds=100 dpi=
  while (( $# )); do
    case $1 in
      --chinese) chinese=1; shift ;;
      --dpi) dpi=$2; shift 2 ;;
      --timeout) seconds=$2; shift 2 ;;
      *) break ;;
    esac
  done
  (( $# >= 2 )) || die "usage: $0 run BUILD_DIR [--chinese] [--timeout S] DLL EXE [ARGS...]"
  local dll=$1 exe=$2
  shift 2
  [[ -f $state ]] || die "no $state: the wine_setup test has not run"
  local DISPLAY XVFB_PID WINESERVER_PID
  # shellcheck source=/dev/null
  . "$state"
  if [[ -n $XVFB_PID ]]; then is_our_xvfb "$XVFB_PID" || die "Xvfb $XVFB_PID of $DISPLAY is gone"; fi
  export DISPLAY
  unset LC_ALL LC_CTYPE LANGUAGE
  export KIV_DLL WINEPATH LANG
  KIV_DLL=$(windows_path "$dll")
  WINEPATH=$(windows_path "$(dirname "$dll")")
  if (( chinese )); then LANG=zh_CN.UTF-8; else LANG=C.UTF-8; fi
  if [[ -n $dpi ]]; then use_dpi_prefix "$dpi"; fi
  # Wine may start helper processes (the desktop's explorer.exe, services)
  # that outlive the test and inherit its output: they get a file, not the
  # pipe that ctest waits on.
  local output status=0
  output=$(mktemp "$logs/run.XXXXXX")
  timeout -k 5 "$seconds" "$(wine_loader)" "$exe" "$@" </dev/null >"$output" 2>&1 || status=$?
  cat "$output"
  rm -f "$output"
  if (( status == 124 )); then echo "wine-env: $(basename "$exe") timed out after $seconds s" >&2; fi
  return "$status"
}

case $command in
  setup) setup "$@" ;;
  cleanup) cleanup ;;
  run) run "$@" ;;
  *) die "unknown command $command" ;;
esac
