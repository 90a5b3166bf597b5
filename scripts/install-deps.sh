#!/usr/bin/env bash
# Installs whatever the build, the app and the tests need and is not there yet:
# Debian packages (through sudo when not root) and the page's npm packages.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/scripts/debian-packages.txt")
missing=()
for p in "${wanted[@]}"; do
  # node/npm may come from elsewhere (nodesource, nvm); only ask apt when the command is missing.
  case "$p" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The typeface aliases that let libass burn in the style panel's six fonts.
font_conf="$here/fonts/30-vorlint-typefaces.conf"
font_conf_dest=/etc/fonts/conf.d/30-vorlint-typefaces.conf
if ! cmp -s "$font_conf" "$font_conf_dest"; then
  echo "Installing font aliases: $font_conf_dest"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" install -D -m 644 "$font_conf" "$font_conf_dest"
fi

# npm ci only when the lock file changed since the last install.
stamp="$here/ui/node_modules/.vorlint-lock"
if [ ! -f "$stamp" ] || ! cmp -s "$here/ui/package-lock.json" "$stamp"; then
  (cd "$here/ui" && npm ci --no-audit --no-fund)
  cp "$here/ui/package-lock.json" "$stamp"
fi
