# Sourced by the scripts: provides the tools and JUCE, and points ccache at a
# cache outside the checkout so that fresh clones (CI) build warm.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
juce_dir=$("$repo/scripts/setup.sh" | tail -n 1)
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
export CCACHE_BASEDIR=$repo
export CCACHE_NOHASHDIR=1
build_root=${VELORIN_BUILD_DIR:-$repo/build}
release_build=$build_root/release

configure_release() {
  cmake -S "$repo" -B "$release_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$juce_dir" >/dev/null
}
