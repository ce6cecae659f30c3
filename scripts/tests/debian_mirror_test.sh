#!/usr/bin/env bash
# The set-up script takes the Debian mirror from the machine's own apt
# sources. Each case writes an apt folder of sample files and checks the
# mirror found, or the clear failure when there is none.
set -euo pipefail

finder=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/debian-mirror.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Writes the files given as name=content pairs under a fresh apt folder.
apt_folder() { # case name=content...
  local dir=$work/$1; shift
  mkdir -p "$dir/sources.list.d"
  local pair
  for pair in "$@"; do printf '%s\n' "${pair#*=}" > "$dir/${pair%%=*}"; done
  echo "$dir"
}

expect() { # case expected apt-folder
  local found status=0
  found=$("$finder" "$3" bookworm 2>"$work/stderr") || status=$?
  if [ "$2" = none ]; then
    if [ $status -eq 0 ] || [ -n "$found" ] || ! grep -q 'found no Debian mirror' "$work/stderr"; then
      echo "FAIL $1: expected the failure sentence, got status $status, '$found', '$(cat "$work/stderr")'"
      failures=$((failures + 1))
    fi
  elif [ "$found" != "$2" ]; then
    echo "FAIL $1: expected $2, got '$found' (status $status; $(cat "$work/stderr"))"
    failures=$((failures + 1))
  fi
}

# deb822: a third-party entry with component main, the security entry and a
# disabled one come before the main entry, which has a comment inside and two
# URIs on continuation lines.
expect deb822 http://mirror.example.test/debian "$(apt_folder deb822 \
  'sources.list.d/a-node.sources=Types: deb
URIs: https://packages.example.test/node
Suites: nodistro
Components: main

Types: deb
URIs: http://mirror.example.test/debian-security
Suites: bookworm-security
Components: main

Enabled: no
Types: deb
URIs: http://disabled.example.test/debian
Suites: bookworm
Components: main' \
  'sources.list.d/debian.sources=Types: deb deb-src
# a snapshot of the archive
URIs:
 http://mirror.example.test/debian
 http://second.example.test/debian
suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg')"

# One-line lists: comments, options in brackets, a security line first.
expect one-line http://10.0.0.5:3142/debian "$(apt_folder one-line \
  'sources.list=# deb http://commented.example.test/debian bookworm main
deb http://mirror.example.test/debian-security bookworm-security main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://10.0.0.5:3142/debian bookworm main non-free-firmware')"

# A list in sources.list.d counts too; without component main, an entry does not.
expect list-in-folder http://mirror.example.test/debian "$(apt_folder list-in-folder \
  'sources.list=deb http://contrib-only.example.test/debian bookworm contrib' \
  'sources.list.d/debian.list=deb http://mirror.example.test/debian bookworm main')"

expect nothing-for-the-release none "$(apt_folder nothing-for-the-release \
  'sources.list=deb http://mirror.example.test/debian bullseye main' \
  'sources.list.d/debian.sources=Types: deb
URIs: http://mirror.example.test/debian-security
Suites: bookworm-security
Components: main')"

expect no-sources none "$(apt_folder no-sources)"

[ $failures -eq 0 ] || exit 1
echo "debian mirror: all cases found"
