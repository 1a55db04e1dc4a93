#!/usr/bin/env bash
# Builds the Debian package, lists it, unpacks it into a temporary root and runs the
# simulator from there. The package's dependencies come from the linked libraries.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
    fail "cpack: $(cat "$tmp/cpack.log")"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=$tmp/out/gx512_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb: $(ls "$tmp/out")"

dpkg-deb -c "$deb" >"$tmp/contents"
for f in ./usr/bin/GX512 ./usr/bin/gx512-device-sim ./usr/lib/systemd/user/gx512.service \
         ./usr/share/applications/gx512.desktop ./usr/share/man/man1/GX512.1; do
    grep -q " $f\$" "$tmp/contents" || fail "$f is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libcurl4 libjpeg62-turbo libqt6widgets6 libcpp-httplib; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

dpkg-deb -x "$deb" "$tmp/root"
"$tmp/root/usr/bin/gx512-device-sim" --help >"$tmp/help" || fail "gx512-device-sim --help failed"
grep -q -- '--port' "$tmp/help" || fail "unexpected help: $(cat "$tmp/help")"

# The unit as installed, checked by systemd itself, with its command looked up in the
# unpacked root. systemd-analyze exits 0 after a warning, so any word from it fails.
sed "s|^ExecStart=|ExecStart=$tmp/root|" "$tmp/root/usr/lib/systemd/user/gx512.service" >"$tmp/gx512.service"
mkdir -m 700 "$tmp/run"
XDG_RUNTIME_DIR=$tmp/run systemd-analyze --user --man=no verify "$tmp/gx512.service" >"$tmp/verify" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$tmp/verify")"
[ ! -s "$tmp/verify" ] || fail "systemd-analyze verify: $(cat "$tmp/verify")"
desktop-file-validate "$tmp/root/usr/share/applications/gx512.desktop" || fail "desktop-file-validate"
echo "deb: $(basename "$deb"), Depends: $depends"
