#!/usr/bin/env bash
# Prints the URI of the Debian mirror this machine's apt already uses: that of
# the first enabled entry for the machine's own release (for example
# "bookworm", not "bookworm-security") with component main, looked up in the
# deb822 files (sources.list.d/*.sources), then in the one-line lists
# (sources.list, sources.list.d/*.list). A machine behind a local mirror or a
# proxy reaches only that one, so the project names no host of its own.
#
# Usage: debian-mirror.sh [apt folder, /etc/apt] [release, VERSION_CODENAME of /etc/os-release]
set -euo pipefail

apt_dir=${1:-/etc/apt}
release=${2:-$( (. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}") || true)}

if [ -z "$release" ]; then
  echo "setup: cannot tell this machine's Debian release (no VERSION_CODENAME in /etc/os-release), so no Debian mirror can be picked from its apt sources" >&2
  exit 1
fi

shopt -s nullglob
deb822_files=("$apt_dir"/sources.list.d/*.sources)
one_line_files=()
[ -f "$apt_dir/sources.list" ] && one_line_files+=("$apt_dir/sources.list")
one_line_files+=("$apt_dir"/sources.list.d/*.list)

mirror=
if [ ${#deb822_files[@]} -gt 0 ]; then
  # Stanzas are separated by blank lines; a line that starts with a blank
  # continues the field before it; comment lines are skipped.
  mirror=$(cat "${deb822_files[@]}" | awk -v release="$release" '
    function has(list, word,    items, i, n) {
      n = split(list, items, /[ \t]+/)
      for (i = 1; i <= n; i++) if (items[i] == word) return 1
      return 0
    }
    function flush(    uris, n, i) {
      if (!found && tolower(field["enabled"]) != "no" \
          && (has(field["types"], "deb") || has(field["types"], "deb-src")) \
          && has(field["components"], "main") && has(field["suites"], release)) {
        n = split(field["uris"], uris, /[ \t]+/)
        for (i = 1; i <= n; i++)
          if (uris[i] != "" && uris[i] !~ /^cdrom:/) { print uris[i]; found = 1; break }
      }
      split("", field); last = ""
    }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (last != "") field[last] = field[last] " " $0; next }
    {
      colon = index($0, ":")
      if (colon == 0) next
      last = tolower(substr($0, 1, colon - 1))
      field[last] = substr($0, colon + 1)
    }
    END { flush() }
  ')
fi

if [ -z "$mirror" ] && [ ${#one_line_files[@]} -gt 0 ]; then
  # deb [ options ] uri suite component...
  mirror=$(cat "${one_line_files[@]}" | awk -v release="$release" '
    {
      sub(/#.*/, "")
      if ($1 != "deb" && $1 != "deb-src") next
      line = $0
      sub(/^[ \t]*deb(-src)?[ \t]+(\[[^]]*\][ \t]*)?/, "", line)
      n = split(line, word, /[ \t]+/)
      if (n < 3 || word[1] ~ /^cdrom:/ || word[2] != release) next
      for (i = 3; i <= n; i++) if (word[i] == "main") { print word[1]; exit }
    }
  ')
fi

if [ -z "$mirror" ]; then
  echo "setup: found no Debian mirror in this machine's apt sources ($apt_dir): no enabled entry for release $release with component main" >&2
  exit 1
fi
echo "$mirror"
