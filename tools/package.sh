#!/usr/bin/env bash
# Builds the Debian package lumetrace_<version>_amd64.deb from the default build, validates its
# desktop entry and AppStream file, installs it, and checks the installed programs: the version
# answer, the console demo against the installed simulated unit, a program of others built with
# pkg-config, and the main program loading its libraries from the package's library folder.
# The package is purged at the end, so the machine is left as it was. Runs as root (or with sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/deps.sh
source tools/deps.sh
lumetrace_install_deps

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# dpkg-shlibdeps and file for the package's dependencies, and the two validators.
tools=(dpkg-dev file desktop-file-utils appstream)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

echo "== package"
cmake --preset default >/dev/null
# Only what the package holds; the tests and benchmarks stay out of it.
cmake --build --preset default --target lumetrace vrt4700-sim vrt4700-demo vrt4700 mld6600fft \
  lumetrace_manual lumetrace_man_pages
version=$(sed -n 's/^project(Lumetrace VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="build/default/lumetrace_${version}_amd64.deb"
rm -f "$deb"
(cd build/default && cpack -G DEB)
dpkg-deb --info "$deb"
echo "== files of the package"
dpkg -c "$deb"

echo "== desktop entry and AppStream file"
desktop-file-validate packaging/lumetrace.desktop
appstreamcli validate --no-net packaging/*.metainfo.xml

work=$(mktemp -d /tmp/lumetrace-package.XXXXXX)
sim_pid=""
app_pid=""
cleanup() {
  for pid in $app_pid $sim_pid; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
  if dpkg -s lumetrace >/dev/null 2>&1; then
    echo "== purging the package"
    $sudo dpkg --purge lumetrace
  fi
}
trap cleanup EXIT

echo "== installing"
if ! $sudo dpkg -i "$deb"; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -f -y -qq --no-install-recommends
fi
dpkg-query -W -f='${Status}\n' lumetrace | grep -q "install ok installed"

# The help menu opens the manual from here; some slimmed-down systems keep dpkg from unpacking
# documentation, which is then said rather than taken for a fault of the package.
if [ ! -f /usr/share/doc/lumetrace/vrt4700_man.pdf ]; then
  if grep -qs '^path-exclude.*/usr/share/doc' /etc/dpkg/dpkg.cfg.d/*; then
    echo "note: dpkg is set to leave out /usr/share/doc here; the user's manual is not installed"
  else
    echo "the user's manual is missing from /usr/share/doc/lumetrace"
    exit 1
  fi
fi

echo "== the installed program's version, without a display"
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/lumetrace --version)
echo "$answer"
[ "$answer" = "Lumetrace $version" ]

echo "== the installed console demo against the installed simulated unit"
libdir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/lumetrace
# The folder a program's libvrt4700.so comes from, the RUNPATH's "/usr/bin/.." resolved.
device_library_of() {
  realpath "$(ldd "$1" | sed -n 's/^[[:space:]]*libvrt4700\.so => \([^ ]*\) .*/\1/p')"
}
ldd /usr/bin/vrt4700-demo
[ "$(device_library_of /usr/bin/vrt4700-demo)" = "$libdir/libvrt4700.so" ]
export VRT4700_DEVICE_DIR="$work/units"
/usr/bin/vrt4700-sim --dir "$VRT4700_DEVICE_DIR" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  grep -q "unit(s) at" "$work/sim.log" && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log"; exit 1; }
  sleep 0.1
done
grep "unit(s) at" "$work/sim.log"
/usr/bin/vrt4700-demo 3 | tee "$work/demo.log"
grep -q "^record 3: " "$work/demo.log"

echo "== a program of others, built with pkg-config --cflags --libs vrt4700"
cat >"$work/other.c" <<'EOF'
#include <stdio.h>
#include <vrt4700.h>
int main(void) {
    uint32_t driver = 0, library = 0;
    if (!Vrt4700GetVersion(&driver, &library))
        return 1;
    printf("library version 0x%08x\n", (unsigned)library);
    return 0;
}
EOF
# shellcheck disable=SC2046
cc -o "$work/other" "$work/other.c" $(pkg-config --cflags --libs vrt4700)
"$work/other"
[ "$(device_library_of "$work/other")" = "$libdir/libvrt4700.so" ]

echo "== the installed program loads its libraries from $libdir"
# Offscreen, with its running-instance lock and its stored settings in the work folder; the loader's
# log shows where each library came from. The program is stopped once both are in.
mkdir -m 0700 "$work/runtime"
env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
  HOME="$work" LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/loader" /usr/bin/lumetrace >"$work/app.log" 2>&1 &
app_pid=$!
# The libraries the loader has started, by their resolved paths.
loaded() {
  cat "$work"/loader.* 2>/dev/null | sed -n 's/.*calling init: \(.*libvrt4700\(fft\)\?\.so\)$/\1/p' |
    xargs -r realpath | sort -u
}
expected=$(printf '%s\n' "$libdir/libvrt4700.so" "$libdir/libvrt4700fft.so")
for _ in $(seq 300); do
  [ "$(loaded)" = "$expected" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
loaded
[ "$(loaded)" = "$expected" ] || { echo "the program did not load both libraries from $libdir"; cat "$work/app.log"; exit 1; }
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=""
echo "Package $deb: built, validated, installed and checked."
