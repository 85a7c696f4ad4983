#!/usr/bin/env bash
# Builds a release and packs it the way the launcher updates itself: a .tar.gz of the
# install folder "orvikan" (the program and the marker self-contained.txt) signed with
# minisign, and the release description latest.json that points at it.
#
#   scripts/package-release.sh <package base address> <minisign secret key file>
#
# The version is the program's own (src/app/shell/config.hpp). The build takes the
# update settings from the environment like the configuration does; the key that the
# build trusts must be the public half of the one that signs:
#   ORVIKAN_UPDATER_PUBKEY=$(base64 -w0 orvikan.pub) scripts/package-release.sh https://... orvikan.key
# Upload both files of dist-release/ so that <base>/<package> and the update server's
# /latest.json answer with them.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ]; then
  echo "usage: $0 <package base address> <minisign secret key file>" >&2
  exit 2
fi
base=${1%/}
key=$2
case "$base" in https://*) ;; *) echo "the package address must be https" >&2; exit 2 ;; esac

version=$(sed -n 's/^ *std::string version = "\([^"]*\)"; *\/\/ what the updater compares.*/\1/p' src/app/shell/config.hpp)
if ! [[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?$ ]]; then
  echo "cannot read the program's version from src/app/shell/config.hpp" >&2
  exit 1
fi

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVIKAN_BUILD_TESTS=OFF \
  ${ORVIKAN_MSA_CLIENT_ID:+"-DORVIKAN_MSA_CLIENT_ID=$ORVIKAN_MSA_CLIENT_ID"} \
  ${ORVIKAN_UPDATER_ENDPOINT:+"-DORVIKAN_UPDATER_ENDPOINT=$ORVIKAN_UPDATER_ENDPOINT"} \
  ${ORVIKAN_UPDATER_PUBKEY:+"-DORVIKAN_UPDATER_PUBKEY=$ORVIKAN_UPDATER_PUBKEY"}
cmake --build "$build" --target orvikan

out=dist-release
name="orvikan-$version-linux-x86_64.tar.gz"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$out" "$stage/orvikan"
install -m 0755 "$build/src/orvikan" "$stage/orvikan/orvikan"
echo "This folder is a self-contained Orvikan install; the launcher replaces it whole when it updates itself." \
  > "$stage/orvikan/self-contained.txt"
tar czf "$out/$name" --owner=0 --group=0 --numeric-owner -C "$stage" orvikan
rm -f "$out/$name.minisig"
minisign -S -s "$key" -m "$out/$name" -x "$out/$name.minisig" -t "orvikan $version linux-x86_64"

cat > "$out/latest.json" <<JSON
{
  "version": "$version",
  "notes": "",
  "pub_date": "$(date -u +%Y-%m-%dT%H:%M:%SZ)",
  "platforms": {
    "linux-x86_64": {
      "url": "$base/$name",
      "signature": "$(base64 -w0 "$out/$name.minisig")"
    }
  }
}
JSON
echo "wrote $out/$name and $out/latest.json"
