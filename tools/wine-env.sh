#!/usr/bin/env bash
# The Wine side of a test run: one private prefix, one Xvfb display and one
# persistent wineserver shared by every Windows test of a build tree.
#
#   wine-env.sh setup   BUILD_DIR   boot the prefix, start Xvfb and wineserver
#   wine-env.sh cleanup BUILD_DIR   stop both
#   wine-env.sh run     BUILD_DIR [--chinese] [--timeout SECONDS] DLL EXE [ARGS...]
#                                   run EXE under Wine with kiv.dll at DLL
#
# setup writes BUILD_DIR/wine-state.env (display and PIDs); run reads it.
# The exit status of run is the exit status of EXE; Wine's own chatter on
# stderr does not matter.
set -euo pipefail

die() { echo "wine-env: $*" >&2; exit 2; }

(( $# >= 2 )) || die "usage: $0 setup|cleanup|run BUILD_DIR ..."
command=$1
build_dir=$(cd "$2" && pwd)
shift 2

prefix=$build_dir/wine-prefix
state=$build_dir/wine-state.env
logs=$build_dir/wine-logs

export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Z:\ is the whole Unix file system in every Wine prefix.
windows_path() {
  local path
  path=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  printf 'Z:%s' "${path//\//\\}"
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

# A crash must end the test with winedbg's backtrace on stdout, not wait for
# someone to close its dialog.
boot_prefix() {
  [[ -f $prefix/.kiv-ready && -f $prefix/system.reg ]] && return 0
  echo "wine-env: creating the Wine prefix $prefix" >&2
  wineboot -i >>"$logs/wineboot.log" 2>&1 || die "wineboot failed; see $logs/wineboot.log"
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >>"$logs/wineboot.log" 2>&1 || true
  touch "$prefix/.kiv-ready"
}

setup() {
  mkdir -p "$logs"
  if [[ -f $state ]]; then
    # Left by a run that never reached its cleanup.
    stop_xvfb "$(sed -n 's/^XVFB_PID=//p' "$state")"
    rm -f "$state"
  fi
  if [[ -d $prefix && ! -f $prefix/.kiv-ready ]]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
  fi
  start_xvfb
  export DISPLAY=$xvfb_display
  start_wineserver
  boot_prefix
  printf 'DISPLAY=%s\nXVFB_PID=%s\nWINESERVER_PID=%s\n' \
    "$xvfb_display" "$xvfb_pid" "$wineserver_pid" >"$state.tmp"
  mv "$state.tmp" "$state"
  echo "wine-env: display $xvfb_display, Xvfb $xvfb_pid, wineserver $wineserver_pid"
}

cleanup() {
  local xvfb_pid=
  [[ -f $state ]] && xvfb_pid=$(sed -n 's/^XVFB_PID=//p' "$state")
  wineserver -k 2>/dev/null || true
  stop_xvfb "$xvfb_pid"
  rm -f "$state"
}

run() {
  local chinese=0 seconds=100
  while (( $# )); do
    case $1 in
      --chinese) chinese=1; shift ;;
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
  is_our_xvfb "$XVFB_PID" || die "Xvfb $XVFB_PID of $DISPLAY is gone"
  export DISPLAY
  unset LC_ALL LC_CTYPE LANGUAGE
  export KIV_DLL WINEPATH LANG
  KIV_DLL=$(windows_path "$dll")
  WINEPATH=$(windows_path "$(dirname "$dll")")
  if (( chinese )); then LANG=zh_CN.UTF-8; else LANG=C.UTF-8; fi
  # Wine may start helper processes (the desktop's explorer.exe, services)
  # that outlive the test and inherit its output: they get a file, not the
  # pipe that ctest waits on.
  local output status=0
  output=$(mktemp "$logs/run.XXXXXX")
  timeout -k 5 "$seconds" wine "$exe" "$@" </dev/null >"$output" 2>&1 || status=$?
  cat "$output"
  rm -f "$output"
  if (( status == 124 )); then echo "wine-env: $(basename "$exe") timed out after $seconds s" >&2; fi
  return "$status"
}

case $command in
  setup) setup ;;
  cleanup) cleanup ;;
  run) run "$@" ;;
  *) die "unknown command $command" ;;
esac
