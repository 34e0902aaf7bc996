# Installs Debian packages when missing. Building and running the feeder needs only
# beastfeed_build_packages; the tests and benchmarks add beastfeed_test_packages.
# libjs-leaflet provides the web page's map at run time; the page works without it.
beastfeed_build_packages=(cmake ninja-build g++ pkg-config libbz2-dev libmicrohttpd-dev libjs-leaflet)
# chromium loads the web page in the end-to-end test.
beastfeed_test_packages=(libgtest-dev libgmock-dev libbenchmark-dev bzip2 chromium clang libclang-rt-dev)
# Building the Debian package with debhelper (scripts/package) and checking it
# (scripts/check-package).
beastfeed_package_packages=(build-essential dpkg-dev debhelper file lintian groff man-db systemd logrotate)

# Root runs apt-get itself; anyone else goes through sudo.
as_root() {
  if ((EUID == 0)); then
    "$@"
  else
    sudo "$@"
  fi
}

# ensure_packages NAME...: installs those of the named packages that are missing.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
}
