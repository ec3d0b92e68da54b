# Installs the Debian packages the build, the tests and the program need, when missing.
# Sourced by run.sh and test.sh.
lumetrace_packages=(g++ cmake ninja-build pkg-config qt6-base-dev libgtest-dev libgmock-dev
  libbenchmark-dev libfftw3-dev libjpeg62-turbo-dev fonts-ipaexfont-gothic)

lumetrace_install_deps() {
  local missing=()
  for p in "${lumetrace_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
