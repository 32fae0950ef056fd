#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those
# that are missing; a no-op (no apt-get at all) when everything is there.
# Set KIV_DEPS_DRY_RUN=1 to print what would be done instead of doing it.
set -euo pipefail

packages=(
  cmake g++ make
  googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  llvm lld
  wine wine32:i386 wine64 fonts-wine
  xvfb xauth xdotool imagemagick fonts-wqy-microhei
  clang libclang-rt-14-dev
  gnuplot-nox pkgconf
  locales
)
# Wine takes its ANSI code page (936) from this locale.
chinese_locale=zh_CN.UTF-8

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "install-deps: not a Debian system; install the toolchain by hand" >&2
  exit 0
fi

installed() {
  [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" == ii* ]]
}

have_locale() {
  locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/' | grep -qx "$(echo "$chinese_locale" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')"
}

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
need_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1
need_locale=0
have_locale || need_locale=1

if (( ${#missing[@]} == 0 && need_i386 == 0 && need_locale == 0 )); then exit 0; fi

run() {
  if [[ "${KIV_DEPS_DRY_RUN:-}" == 1 ]]; then echo "would run: $*"; return 0; fi
  if (( EUID == 0 )); then "$@"; else sudo "$@"; fi
}

export DEBIAN_FRONTEND=noninteractive
if (( need_i386 )); then run dpkg --add-architecture i386; fi
if (( ${#missing[@]} )); then
  echo "install-deps: installing ${missing[*]}" >&2
  run apt-get update -q
  # With recommends, as the development machines have them: Wine renders with
  # what libwine recommends (XRender, its own fonts, ...).
  run apt-get install -y -q "${missing[@]}"
fi
if (( need_locale )); then
  echo "install-deps: generating the $chinese_locale locale" >&2
  run sed -i "s/^# *\($chinese_locale UTF-8\)/\1/" /etc/locale.gen
  grep -qx "$chinese_locale UTF-8" /etc/locale.gen || run sh -c "echo '$chinese_locale UTF-8' >> /etc/locale.gen"
  run locale-gen
fi
