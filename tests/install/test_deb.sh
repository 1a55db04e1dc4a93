#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, lists it, unpacks it into a temporary
# root and runs from there: the simulator, and two instances of the template unit, each
# against a simulator of its own. The package's dependencies come from the linked libraries.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

# The package's architecture is the one the build is for (arm64 from a cross-build);
# dpkg-shlibdeps looks up the libraries of that architecture.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$arch" ] || fail "the build names no package architecture"
(cd "$tmp" && DEB_HOST_ARCH=$arch cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1) ||
    fail "cpack: $(cat "$tmp/cpack.log")"
deb=$tmp/out/gx512_${version}_$arch.deb
[ -f "$deb" ] || fail "no $deb: $(ls "$tmp/out")"

# lintian, with the pedantic and informational tags too (the hardening ones are among
# them): no error and no warning.
set +e
lintian --pedantic --info --fail-on error,warning --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1
lintian_status=$?
set -e
if [ "$lintian_status" -ne 0 ] || grep -q '^[EW]: ' "$tmp/lintian"; then
    fail "lintian: $(cat "$tmp/lintian")"
fi

dpkg-deb -c "$deb" >"$tmp/contents"
for f in ./usr/bin/GX512 ./usr/bin/gx512-device-sim ./usr/bin/gx512-report \
         ./usr/lib/systemd/user/gx512.service ./usr/lib/systemd/user/gx512@.service \
         ./usr/share/applications/gx512.desktop ./usr/share/man/man1/GX512.1.gz \
         ./usr/share/doc/gx512/copyright ./usr/share/doc/gx512/changelog.gz \
         ./usr/share/gx512/prometheus/gx512-rules.yml; do
    grep -q " $f\$" "$tmp/contents" || fail "$f is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libcurl4 libjpeg62-turbo libqt6widgets6 libcpp-httplib; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

dpkg-deb -x "$deb" "$tmp/root"
"$tmp/root/usr/bin/gx512-device-sim" --help >"$tmp/help" || fail "gx512-device-sim --help failed"
grep -q -- '--port' "$tmp/help" || fail "unexpected help: $(cat "$tmp/help")"
# The changelog's newest entry is this version.
changelog_version=$(zcat "$tmp/root/usr/share/doc/gx512/changelog.gz" | sed -n '1s/^gx512 (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] || fail "the changelog starts at $changelog_version, the package is $version"
promtool check rules "$tmp/root/usr/share/gx512/prometheus/gx512-rules.yml" >"$tmp/promtool" 2>&1 ||
    fail "promtool: $(cat "$tmp/promtool")"

# The units as installed, checked by systemd itself, with their commands looked up in the
# unpacked root; the template as one of its instances. systemd-analyze exits 0 after a
# warning, so any word from it fails.
mkdir -p "$tmp/units" && mkdir -m 700 "$tmp/run"
sed "s|^ExecStart=|ExecStart=$tmp/root|" "$tmp/root/usr/lib/systemd/user/gx512.service" >"$tmp/units/gx512.service"
sed "s|^ExecStart=|ExecStart=$tmp/root|" "$tmp/root/usr/lib/systemd/user/gx512@.service" >"$tmp/units/gx512@.service"
for unit in gx512.service gx512@greenhouse.service; do
    (cd "$tmp/units" && XDG_RUNTIME_DIR=$tmp/run systemd-analyze --user --man=no verify "$unit") >"$tmp/verify" 2>&1 ||
        fail "systemd-analyze verify $unit: $(cat "$tmp/verify")"
    [ ! -s "$tmp/verify" ] || fail "systemd-analyze verify $unit: $(cat "$tmp/verify")"
done
# The journal tags the lines of both units alike, an instance's with its name.
grep -qx 'SyslogIdentifier=GX512' "$tmp/units/gx512.service" || fail "gx512.service: $(grep SyslogIdentifier "$tmp/units/gx512.service")"
grep -qx 'SyslogIdentifier=GX512-%i' "$tmp/units/gx512@.service" || fail "gx512@.service: $(grep SyslogIdentifier "$tmp/units/gx512@.service")"
desktop-file-validate "$tmp/root/usr/share/applications/gx512.desktop" || fail "desktop-file-validate"

# Two instances of the template side by side, as systemd would start them: the
# ExecStart line with %i and %h filled in, the unit's environment, in the home folder.
# Each reads a simulator of its own, told apart by the value held on channel 0.
home=$tmp/home
mkdir -p "$home"
unit=$tmp/root/usr/lib/systemd/user/gx512@.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
mapfile -t unit_env < <(sed -n 's/^Environment=//p' "$unit")
declare -A channel0=([greenhouse]=1111 [cellar]=2222) gx
for name in greenhouse cellar; do
    start_simulator "$tmp/root/usr/bin/gx512-device-sim" "sim-$name" --channel0 "${channel0[$name]}"
    mkdir -p "$home/.config/GX512/$name"
    printf '[MainElements]\r\nIPAddr=127.0.0.1:%s\r\n' "$sim_port" >"$home/.config/GX512/$name/GX512ini.txt"
    command=${exec_start//%i/$name}
    command=${command//%h/$home}
    read -ra argv <<<"$command"
    (cd "$home" && exec env -i HOME="$home" PATH=/usr/bin:/bin "${unit_env[@]}" "$tmp/root${argv[0]}" "${argv[@]:1}" \
        >"$tmp/$name.out" 2>"$tmp/$name.err") &
    gx[$name]=$!
    pids+=("${gx[$name]}")
done
# The first cycle, 6 s after start, reads the device.
for name in greenhouse cellar; do
    for _ in $(seq 200); do
        grep -q '^Record: ' "$tmp/$name.out" 2>/dev/null && break
        kill -0 "${gx[$name]}" 2>/dev/null || fail "instance $name ended early: $(cat "$tmp/$name.err")"
        sleep 0.1
    done
    grep -q '^Record: ' "$tmp/$name.out" || fail "instance $name read nothing in 20 s: $(cat "$tmp/$name.out" "$tmp/$name.err")"
done
for name in greenhouse cellar; do
    kill -TERM "${gx[$name]}"
    wait "${gx[$name]}" || fail "instance $name exited with status $?"
done

# A record: its time stamp, ",0,255,", then channel 0.
for name in greenhouse cellar; do
    data=$home/.local/share/GX512/$name
    own=${channel0[$name]}
    [ -f "$data/DtLgGX512.txt" ] || fail "instance $name: no data log in $data: $(ls -A "$data")"
    records=$(grep -c ',0,255,' "$data/DtLgGX512.txt" || true)
    ours=$(grep -c ",0,255,$own," "$data/DtLgGX512.txt" || true)
    [ "$records" -ge 1 ] && [ "$ours" -eq "$records" ] ||
        fail "instance $name: $ours of $records records are from its device: $(cat "$data/DtLgGX512.txt")"
    grep -q "$own" "$data/ScratchFileGX512.txt" || fail "instance $name: the scratch page is not its device's"
    grep -q "IPAddr=127.0.0.1:" "$home/.config/GX512/$name/GX512ini.txt" || fail "instance $name: its settings lost the address"
done
# Nothing of theirs in the home folder, nor in the plain program's settings place.
[ -z "$(find "$home" -maxdepth 1 -type f)" ] || fail "files in the home folder: $(ls -A "$home")"
[ ! -e "$home/.config/GX512/GX512ini.txt" ] || fail "an instance wrote the plain program's settings file"
[ -z "$(find "$home/.local/share/GX512" -maxdepth 1 -type f)" ] || fail "an instance wrote into the plain program's data folder"
echo "deb: $(basename "$deb"), Depends: $depends; two instances, each with only its own device's records"
