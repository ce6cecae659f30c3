#!/usr/bin/env bash
# Prepares a Debian 12 machine for building Velorin: installs the missing apt
# packages and provides the patched JUCE 8.0.6 source tree in the cache folder.
# Idempotent; takes a second or two when everything is already there.
# Prints nothing on success but the JUCE folder on the last line of stdout.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${VELORIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velorin}

packages=(
  build-essential cmake ninja-build pkgconf ccache dpkg-dev xz-utils ca-certificates
  libasound2-dev libfreetype-dev libfontconfig-dev libx11-dev libxcomposite-dev
  libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev zlib1g-dev
  libpng-dev libjpeg-dev libwebkit2gtk-4.1-dev libgtk-3-dev libfftw3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev
  xvfb xauth xdotool x11-apps imagemagick fonts-dejavu-core strace
  python3 chromium locales
  clang-14 libclang-rt-14-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The page is built with Node.js 20 or newer. Where there is none, Debian's
# own (18) comes in for its npm, through which provide_node installs 20.
node_from_debian=false

install_missing_packages() {
  if ! command -v node >/dev/null 2>&1; then
    packages+=(nodejs npm)
    node_from_debian=true
  fi
  local missing
  # dpkg-query fails for packages it has never heard of: those are missing too.
  missing=$({ dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true; } \
              | awk '$2 == "ii" { print $1 }' \
              | sort | comm -13 - <(printf '%s\n' "${packages[@]}" | sort))
  [ -z "$missing" ] && return 0
  echo "setup: installing $(echo $missing | wc -w) packages: $(echo $missing)" >&2
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq >&2
  # shellcheck disable=SC2086
  as_root apt-get install -y -qq --no-install-recommends $missing >&2
}

juce_version=8.0.6+ds-2
# Our own fixes to the framework, applied after Debian's patches. The tree's
# folder names the patch set, so trees of other patch sets (other checkouts
# building at the same time) stay untouched beside it.
shopt -s nullglob
juce_patches=("$repo"/scripts/juce-patches/*.patch)
shopt -u nullglob
juce_dir=$cache/juce-$juce_version
if [ ${#juce_patches[@]} -gt 0 ]; then
  juce_dir+=-p$(cd "$repo/scripts/juce-patches" && sha256sum -- *.patch | sha256sum | cut -c1-8)
fi
declare -A juce_sums=(
  [juce_8.0.6+ds-2.dsc]=875f60aa9810331de2b41dcc3b2d3af86dbcb8bbb4571b30d26e34cc3f96db58
  [juce_8.0.6+ds.orig.tar.xz]=4126ec8066866a1ccbc9cdd2beac712fd51e55ac7f24d8fdc45077b187a358ef
  [juce_8.0.6+ds-2.debian.tar.xz]=98f781365d85d35639b5c47416b769c3d68ad9858c8559fc6c80bb95710976a1
)

sums_match() { # folder
  local f
  for f in "${!juce_sums[@]}"; do
    [ -f "$1/$f" ] || return 1
    echo "${juce_sums[$f]}  $1/$f" | sha256sum --quiet -c - >/dev/null 2>&1 || return 1
  done
}

fetch_juce_source() { # into folder
  local into=$1 local_copy=$repo/../shared/deps/juce
  if [ -d "$local_copy" ] && sums_match "$local_copy"; then
    cp "$local_copy"/juce_* "$into"/
    return 0
  fi
  local mirror
  mirror=$("$repo/scripts/debian-mirror.sh") || return 1
  echo "setup: downloading Debian's juce=$juce_version source package from $mirror" >&2
  local state=$cache/apt-state
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" \
    > "$state/sources.list"
  local apt_opts=(-o Dir::Etc::sourcelist="$state/sources.list" -o Dir::Etc::sourceparts=-
                  -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache"
                  -o APT::Sandbox::User=root -qq)
  apt-get "${apt_opts[@]}" update >&2
  (cd "$into" && apt-get "${apt_opts[@]}" source --download-only "juce=$juce_version" >&2)
  sums_match "$into" || { echo "setup: the JUCE source files do not match their sha256 sums" >&2; return 1; }
}

provide_juce() {
  [ -f "$juce_dir/.velorin-unpacked" ] && return 0
  echo "setup: unpacking JUCE $juce_version into $juce_dir" >&2
  local work
  mkdir -p "$cache"
  work=$(mktemp -d "$cache/juce-download.XXXXXX")
  trap 'rm -rf "$work"' RETURN
  fetch_juce_source "$work"
  # Debian's patches link the system zlib/libpng/libjpeg that the +ds repack removed.
  (cd "$work" && dpkg-source --no-copy -x "juce_$juce_version.dsc" "$work/tree" >&2)
  local p
  for p in "${juce_patches[@]}"; do
    patch -d "$work/tree" -p1 --forward --batch --quiet <"$p" >&2 \
      || { echo "setup: $(basename "$p") does not apply to JUCE $juce_version" >&2; return 1; }
  done
  touch "$work/tree/.velorin-unpacked"
  # The tree appears whole, in one rename; a set-up running at the same time
  # may have put the same tree there first.
  [ -f "$juce_dir/.velorin-unpacked" ] || rm -rf "$juce_dir"
  mv -T "$work/tree" "$juce_dir" 2>/dev/null || [ -f "$juce_dir/.velorin-unpacked" ]
}

# The parameter texts are tested under a locale that writes a decimal comma.
provide_comma_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8' && return 0
  echo "setup: generating the de_DE.UTF-8 locale for the tests" >&2
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8 >&2
}

node_major() {
  node -p 'process.versions.node.split(".")[0]' 2>/dev/null || echo 0
}

# Node.js 20 from the npm registry's "node" package goes to /usr/local/bin,
# ahead of Debian's on the PATH. Only where this script brought Debian's in:
# a Node.js the machine had before is the owner's to replace.
provide_node() {
  if $node_from_debian && [ "$(node_major)" -lt 20 ]; then
    echo "setup: installing Node.js 20 from the npm registry (npm install -g node@20)" >&2
    as_root npm install -g --no-audit --no-fund --loglevel=error node@20 >&2 || true
    hash -r
  fi
  if [ "$(node_major)" -lt 20 ]; then
    echo "setup: the page's build needs Node.js 20 or newer; this machine has $(node --version 2>/dev/null || echo none)." \
         "Debian 12's own is 18: 'sudo npm install -g node@20' (npm comes with 'sudo apt-get install npm')" \
         "installs 20 into /usr/local/bin, ahead of it on the PATH." >&2
    return 1
  fi
}

install_missing_packages
provide_comma_locale
provide_node
provide_juce
echo "$juce_dir"
