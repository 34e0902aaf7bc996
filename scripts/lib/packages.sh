# Installs the Debian packages the build and the tests need, when missing.
beastfeed_packages=(cmake ninja-build g++ libbz2-dev libgtest-dev libgmock-dev libbenchmark-dev bzip2)

# Root runs apt-get itself; anyone else goes through sudo.
as_root() {
  if ((EUID == 0)); then
    "$@"
  else
    sudo "$@"
  fi
}

ensure_packages() {
  local missing=()
  local package
  for package in "${beastfeed_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
}
