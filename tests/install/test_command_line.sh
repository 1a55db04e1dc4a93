#!/usr/bin/env bash
# The programs' command lines, as a table: what each prints, on which stream, its exit
# status, and that nothing is written anywhere. GX512 runs from a copy in a folder of
# its own (where it would keep its settings file), in an empty working folder, with a
# home of its own and no XDG_* variables.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

version=$(sed -n 's/^inline constexpr const char\* ksVersion = "\(.*\)";$/\1/p' "$build/generated/Version.h")
[ -n "$version" ] || fail "no version in $build/generated/Version.h"
mkdir -p "$tmp/bin" "$tmp/work" "$tmp/home" "$tmp/out"
cp "$build/GX512" "$build/gx512-device-sim" "$build/gx512-report" "$tmp/bin/"
snapshot() { (cd "$tmp" && find bin work home -printf '%p %s %T@\n' | sort); }
before=$(snapshot)

esc=$'\e'
# program | arguments, one per line ("\n" between them) | exit status | stdout: "=TEXT" the
# whole of it, "~REGEX" lines it must hold (";" between them), "" nothing | stderr: as stdout
cases=(
    "GX512|--help|0|~^usage: GX512 \[--instance NAME\] \[--verbose\]$;--version;--verbose;--instance NAME;DtLgGX512.txt;ScratchFileGX512.txt;GX512ini.txt;XDG_CONFIG_HOME/GX512/NAME/GX512ini.txt;MetricsPort|"
    "GX512|--version|0|=GX512 $version|"
    "GX512|--version\n--help|0|~^usage: GX512|"
    "GX512|--instance\ngreenhouse\n--version|0|=GX512 $version|"
    "GX512|--bogus|2||~^GX512: unknown argument '--bogus'; GX512 --help lists the options$"
    "GX512|harvest|2||~unknown argument 'harvest'"
    "GX512|-platform\noffscreen|2||~unknown argument '-platform'"
    "GX512|--help\n--bogus|2||~unknown argument '--bogus'"
    "GX512|--instance|2||~^GX512: --instance needs a name;"
    "GX512|--instance\n..|2||~instance name '\.\.' may hold only"
    "GX512|--instance\n../escape|2||~instance name '\.\./escape'"
    "GX512|--instance\na/b|2||~instance name 'a/b'"
    "GX512|--instance\n.hidden|2||~instance name '\.hidden'"
    "GX512|--instance=-x|2||~instance name '-x'"
    "GX512|--instance=|2||~instance name ''"
    "GX512|--instance\n$(printf 'x%.0s' {1..65})|2||~instance name 'x{60}\.\.\.'"
    "GX512|--instance\na\n--instance\nb|2||~--instance is given twice"
    "GX512|--instance\nok\n--bogus|2||~unknown argument '--bogus'"
    "GX512|${esc}[31mred\nignored|2||~^GX512: unknown argument '\?\[31mred'; GX512 --help lists the options$"
    "GX512|two${esc}]0;title\alines\nx|2||~^GX512: unknown argument 'two\?\]0.title\?lines'"
    "gx512-device-sim|--version|0|=gx512-device-sim $version|"
    "gx512-report|--version|0|=gx512-report $version|"
)

# Checks the text of stream $1 (file $2) against the expectation $3.
check_stream() {
    local name=$1 file=$2 want=$3 text
    text=$(cat "$file")
    case $want in
    "") [ ! -s "$file" ] || fail "$label: $name should be empty: $text" ;;
    =*) [ "$text" = "${want#=}" ] || fail "$label: $name is '$text', not '${want#=}'" ;;
    ~*)
        local IFS=';' re
        for re in ${want#\~}; do
            grep -Eq -- "$re" "$file" || fail "$label: $name lacks /$re/: $text"
        done
        ;;
    esac
    # A refusal is one line.
    [ "$name" != stderr ] || [ "$(wc -l <"$file")" -le 1 ] || fail "$label: stderr has more than one line: $text"
}

for c in "${cases[@]}"; do
    IFS='|' read -r program args status want_out want_err <<<"$c"
    mapfile -t argv < <(printf '%b\n' "$args")
    label="$program $(printf '%q ' "${argv[@]}")"
    set +e
    (cd "$tmp/work" && exec env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$tmp/home" QT_QPA_PLATFORM=offscreen \
        timeout 20 "$tmp/bin/$program" "${argv[@]}" >"$tmp/out/stdout" 2>"$tmp/out/stderr")
    got=$?
    set -e
    [ "$got" -eq "$status" ] || fail "$label: exit status $got, not $status: $(cat "$tmp/out/stdout" "$tmp/out/stderr")"
    check_stream stdout "$tmp/out/stdout" "$want_out"
    check_stream stderr "$tmp/out/stderr" "$want_err"
    [ "$(snapshot)" = "$before" ] || fail "$label: wrote files: $(diff <(echo "$before") <(snapshot))"
done
echo "command line: ${#cases[@]} cases"
