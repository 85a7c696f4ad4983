#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the front-end need.
# Packages already present are skipped; Node.js is taken as found, never replaced.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libarchive-dev libcurl4-openssl-dev libssl-dev libsqlite3-dev sqlite3
  nlohmann-json3-dev libtomlplusplus-dev libspdlog-dev libasio-dev
  libsecret-1-dev libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev bubblewrap xdg-dbus-proxy
  libcpp-httplib-dev libgtest-dev libgmock-dev libx11-dev libsoup-3.0-dev webkit2gtk-driver
  openjdk-17-jdk-headless xvfb dbus dbus-x11 gnome-keyring libsecret-tools
  xdg-utils imagemagick chromium fonts-dejavu-core fonts-noto-color-emoji curl zip unzip minisign
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node.js 20.19 or newer with npm; Debian's own nodejs (18) is too old for the front-end tools.
need_node="20.19.0"
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "Node.js $need_node or newer (with npm) is needed; install it and run this again." >&2
  exit 1
fi
have_node=$(node --version | sed 's/^v//')
if [ "$(printf '%s\n%s\n' "$need_node" "$have_node" | sort -V | head -n1)" != "$need_node" ]; then
  echo "Node.js $need_node or newer is needed (found $have_node); install it and run this again." >&2
  exit 1
fi
