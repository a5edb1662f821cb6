#!/usr/bin/env bash
# Builds the Debian package from a build tree, installs it into a private root with a fresh dpkg
# database, checks what it installed, runs the installed programs there (the Tool Box's command
# line through the installed status-manager library and monitor, against a simulated printer on
# a queue of the local spooler and on a CUPS queue of the installed PPD, on a private cupsd),
# then removes and purges it and checks that nothing is left. The real system is never touched.
#
#   packaging/tests/package-check.sh BUILD_DIR [CPACK]
#
# Exit status 0 passed, 1 failed, 77 skipped (no dpkg). With VN_PACKAGE_TOUR_DIR set, the
# installed Tool Box also takes its tour's pictures there on the CUPS queue.
set -euo pipefail

build=$(cd "${1:?usage: package-check.sh BUILD_DIR [CPACK]}" && pwd)
cpack=${2:-cpack}
package=varnel-printer-care
driver="Varnel C210 Color Laser PCL6"

fail() {
    echo "package-check: FAILED: $*" >&2
    exit 1
}
step() { echo "== $*"; }

for tool in dpkg dpkg-deb dpkg-query readelf; do
    command -v "$tool" > /dev/null || { echo "package-check: $tool is missing: skipped"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vn-package-check.XXXXXX")
root=$work/root
admin=$root/var/lib/dpkg
sim_pid=
cupsd_pid=
cleanup() {
    local status=$?
    [[ -n "$sim_pid" ]] && kill "$sim_pid" 2> /dev/null || true
    [[ -n "$cupsd_pid" ]] && kill "$cupsd_pid" 2> /dev/null || true
    if [[ -f "$work/run-cups/vnstatmon.lock" ]]; then
        kill "$(tr -dc '0-9' < "$work/run-cups/vnstatmon.lock")" 2> /dev/null || true
    fi
    if [[ -f "$work/run/vnstatmon.lock" ]]; then
        local monitor
        monitor=$(tr -dc '0-9' < "$work/run/vnstatmon.lock" || true)
        [[ -n "$monitor" ]] && kill "$monitor" 2> /dev/null || true
    fi
    wait 2> /dev/null || true
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

# The programs run below find everything through their installed layout, nothing from the build
# tree or the caller's settings.
unset VN_BIN_DIR VN_SRM_DIR VN_REGISTRY_DIR VN_REGISTRY_HKLM VN_REGISTRY_HKCU \
    VN_REGISTRY_HKLM_OVERLAY VN_SPOOLER VN_SPOOLER_DB VN_RUNTIME_DIR XDG_CONFIG_HOME
# dpkg and the maintainer scripts run with an empty home that must stay empty; the programs run
# later have a home of their own.
install_home=$work/home
mkdir -p "$install_home"
export HOME=$work/run-home
mkdir -p "$HOME"

# ---- build the package ----
step "cpack"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" \
    -D CPACK_DEBIAN_COMPRESSION_TYPE=none > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
debs=("$work"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == "$package" ]] || fail "package name is $(field Package)"
[[ -n $(field Version) && -n $(field Maintainer) && -n $(field Description) ]] ||
    fail "version, maintainer or description missing"
[[ $(field Depends) == *libqt6widgets6* && $(field Depends) == *libc6* ]] ||
    fail "Depends lacks the shared libraries the programs need: $(field Depends)"
dpkg-deb --ctrl-tarfile "$deb" | tar -tf - | grep -qx './conffiles' || fail "no conffiles"

# ---- install into a private root ----
step "dpkg -i into $root"
mkdir -p "$admin/updates" "$admin/info"
: > "$admin/status"
dpkg_root() {
    HOME=$install_home dpkg --root="$root" --admindir="$admin" --log="$work/dpkg.log" --force-depends \
        --force-script-chrootless --force-not-root "$@"
}
dpkg_root -i "$deb" > "$work/dpkg-install.log" 2>&1 ||
    { cat "$work/dpkg-install.log" >&2; fail "dpkg could not install the package"; }
[[ -z $(ls -A "$install_home") ]] || fail "the installation wrote into the home folder"

# ---- what it installed ----
step "files"
for program in vntoolbox vnstatmon vnprintersim vnprinterctl vnreg vnspool; do
    [[ -x $root/usr/bin/$program ]] || fail "/usr/bin/$program missing"
    [[ -f $root/usr/share/man/man1/$program.1 ]] || fail "man page of $program missing"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 groff -man -Tutf8 -ww -z \
        "$root/usr/share/man/man1/$program.1" 2>&1) || fail "$program.1 does not render"
    [[ -z $warnings ]] || fail "$program.1: $warnings"
done
libdir=$(dirname "$(find "$root/usr/lib" -name libvnsrm.so.0 -print -quit)")
[[ $libdir == "$root"/usr/lib/*varnel ]] || fail "libvnsrm.so.0 not in a private library folder"
for library in libvnsrm libvnstatwin; do
    [[ -L $libdir/$library.so && -L $libdir/$library.so.0 ]] || fail "$library links missing"
    soname=$(readelf -d "$libdir/$library.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [[ $soname == "$library.so.0" ]] || fail "$library.so has soname '$soname'"
done
runpath=$(readelf -d "$root/usr/bin/vntoolbox" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[[ $runpath == '$ORIGIN/../lib/'*varnel ]] || fail "vntoolbox has RUNPATH '$runpath'"
desktop_files=("$root"/usr/share/applications/*.desktop "$root"/etc/xdg/autostart/*.desktop)
[[ ${#desktop_files[@]} -ge 2 ]] || fail "desktop entries missing"
grep -qx 'Exec=vnstatmon --status-windows' "$root/etc/xdg/autostart/varnel-status-monitor.desktop" ||
    fail "the autostart entry does not start the monitor with its windows"
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "${desktop_files[@]}" || fail "desktop entries do not validate"
fi
for icon in varnel-toolbox varnel-status-monitor; do
    [[ -s $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "icon $icon missing"
done
[[ -n $(ls "$root"/usr/share/varnel/sounds/*.WAV) ]] || fail "engine-check sounds missing"
conffiles=$(dpkg-query --admindir="$admin" -W -f='${Conffiles}' "$package")
[[ $conffiles == *"/etc/varnel/status-monitor.reg "* ]] || fail "conffiles: $conffiles"

# ---- the machine keys, through the installed vnreg ----
step "machine keys"
export VN_REGISTRY_HKLM=$root/var/lib/varnel/registry/HKEY_LOCAL_MACHINE.reg
export PATH=$root/usr/bin:$PATH
model=$(vnreg query "HKLM\\SOFTWARE\\Varnel\\Status Monitor\\Printers\\$driver" PrinterModel) ||
    fail "the installed machine keys lack the driver key"
[[ $model == C210 ]] || fail "PrinterModel is '$model'"
wavpath=$(vnreg query "HKLM\\SOFTWARE\\Varnel\\Status Monitor\\Printers\\$driver" WAVPATH)
[[ $wavpath == /usr/share/varnel/sounds/ ]] || fail "WAVPATH is '$wavpath'"

# ---- a user who cannot write the machine hive writes HKLM into an overlay ----
step "machine hive overlay"
user_home=$work/user
mkdir -p "$user_home"
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    command -v setpriv > /dev/null || fail "setpriv is missing (util-linux)"
    chmod 0755 "$work"
    chown 65534:65534 "$user_home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
    chmod a-w "$root/var/lib/varnel/registry"
fi
machine_before=$(cat "$VN_REGISTRY_HKLM")
reorder='HKLM\SOFTWARE\Varnel\Reorder'
env HOME="$user_home" "${as_user[@]}" vnreg set "$reorder" CommandLine --sz "/tag ABC" ||
    fail "a normal user cannot write HKLM"
[[ $(env HOME="$user_home" "${as_user[@]}" vnreg query "$reorder" CommandLine) == "/tag ABC" ]] ||
    fail "the user does not read back the value written"
[[ $(env HOME="$user_home" "${as_user[@]}" vnreg query \
    "HKLM\\SOFTWARE\\Varnel\\Status Monitor\\Printers\\$driver" PrinterModel) == C210 ]] ||
    fail "the user no longer sees the machine's keys"
[[ -f $user_home/.config/varnel/HKEY_LOCAL_MACHINE.reg ]] || fail "no overlay in the user's home"
[[ $(cat "$VN_REGISTRY_HKLM") == "$machine_before" ]] || fail "the machine hive changed"
[[ $(id -u) -eq 0 ]] || chmod u+w "$root/var/lib/varnel/registry"

# The installed monitor, asked for the status window of QUEUE, loads both libraries from the
# installed folder.
check_status_window() {
    local queue=$1 monitor loaded= maps
    QT_QPA_PLATFORM=offscreen vnstatmon --show-status "$queue" 2> "$work/monitor.err" &
    monitor=$!
    for _ in $(seq 300); do
        maps=$(cat "/proc/$monitor/maps" 2> /dev/null) || break
        if [[ $maps == *"$libdir/libvnstatwin.so"* && $maps == *"$libdir/libvnsrm.so"* ]]; then
            loaded=yes
            break
        fi
        sleep 0.1
    done
    kill "$monitor" 2> /dev/null || true
    wait "$monitor" 2> /dev/null || true
    [[ -n $loaded ]] ||
        fail "the installed monitor did not load its libraries for $queue: $(cat "$work/monitor.err")"
}

# ---- the installed Tool Box, library and monitor against a simulated printer ----
step "vntoolbox --help"
vntoolbox --help > "$work/help.txt" || fail "vntoolbox --help failed"
grep -q -- '--status' "$work/help.txt" || fail "vntoolbox --help does not list --status"

step "vntoolbox --status through the installed library and monitor"
export VN_RUNTIME_DIR=$work/run VN_SPOOLER=local VN_SPOOLER_DB=$work/spooler.json
export VN_TIME_SCALE=0.2 VN_MONITOR_POLL_MS=500
mkdir -m 0700 "$VN_RUNTIME_DIR"
vnprintersim --listen 127.0.0.1:0 > "$work/sim.out" 2> "$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
    grep -q '^listening on' "$work/sim.out" 2> /dev/null && break
    sleep 0.1
done
port=$(sed -n 's/^listening on .*://p' "$work/sim.out")
[[ -n $port ]] || fail "vnprintersim did not start: $(cat "$work/sim.err")"
vnspool add-port IP_127.0.0.1 --monitor TCPMON.DLL --address 127.0.0.1 \
    --uri "socket://127.0.0.1:$port" > /dev/null
vnspool add-queue "Varnel C210 Installed" --driver "$driver" --port IP_127.0.0.1 --bidi > /dev/null
status=0
vntoolbox "/P:Varnel C210 Installed" --status --json > "$work/status.json" \
    2> "$work/status.err" || status=$?
[[ $status -eq 0 ]] || fail "vntoolbox --status ended with $status: $(cat "$work/status.err" "$work/status.json")"
grep -q '"status": *"Ready"' "$work/status.json" ||
    fail "the printer is not reported ready: $(cat "$work/status.json")"
monitor=$(tr -dc '0-9' < "$VN_RUNTIME_DIR/vnstatmon.lock")
[[ $(readlink "/proc/$monitor/exe") == "$root/usr/bin/vnstatmon" ]] ||
    fail "the library did not start the installed monitor"
kill "$monitor"
for _ in $(seq 50); do
    kill -0 "$monitor" 2> /dev/null || break
    sleep 0.1
done

step "vnstatmon --show-status loads both libraries from the installed folder"
check_status_window "Varnel C210 Installed"
# ---- the same on a CUPS queue made with the installed PPD, on a private cupsd ----
if command -v cupsd > /dev/null && command -v lpadmin > /dev/null; then
    step "vntoolbox --status on a CUPS queue of the installed PPD (private cupsd)"
    cups=$work/cups
    mkdir -p "$cups"/conf "$cups"/state "$cups"/cache "$cups"/spool/temp "$cups"/log
    # The scheduler runs backends as an unprivileged user, who must reach the spool folder.
    chmod 0755 "$work" "$cups"
    cups_user=$(id -un) cups_group=$(id -gn) cups_admin=$(id -gn)
    if [[ $(id -u) -eq 0 ]] && getent passwd lp > /dev/null && getent group lp > /dev/null; then
        cups_user=lp cups_group=lp cups_admin=root
    fi
    server_bin=/usr/lib/cups
    [[ -e $server_bin/backend/socket ]] || server_bin=/usr/libexec/cups
    cat > "$cups/conf/cups-files.conf" << CONF
ServerRoot $cups/conf
StateDir $cups/state
CacheDir $cups/cache
RequestRoot $cups/spool
TempDir $cups/spool/temp
AccessLog $cups/log/access_log
ErrorLog $cups/log/error_log
PageLog $cups/log/page_log
Printcap $cups/state/printcap
ServerBin $server_bin
DataDir /usr/share/cups
User $cups_user
Group $cups_group
SystemGroup $cups_admin
FileDevice No
CONF
    cat > "$cups/conf/cupsd.conf" << CONF
Listen $cups/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
<Policy default>
  <Limit All>
    Order Deny,Allow
  </Limit>
</Policy>
CONF
    cupsd -f -c "$cups/conf/cupsd.conf" -s "$cups/conf/cups-files.conf" \
        > "$cups/log/cupsd.out" 2>&1 &
    cupsd_pid=$!
    export CUPS_SERVER=$cups/cups.sock
    for _ in $(seq 100); do
        lpstat -r > /dev/null 2>&1 && break
        sleep 0.1
    done
    lpstat -r > /dev/null 2>&1 || fail "the private cupsd did not start: $(cat "$cups/log/cupsd.out")"
    ppd=$root/usr/share/ppd/varnel/varnel-c210.ppd
    [[ -f $ppd ]] || fail "the package has no PPD for the C210: $ppd"
    lpadmin -p Varnel_C210_Cups -E -v "socket://127.0.0.1:$port" -P "$ppd" ||
        fail "lpadmin could not add a queue with the installed PPD"
    export VN_SPOOLER=cups VN_RUNTIME_DIR=$work/run-cups
    unset VN_SPOOLER_DB
    mkdir -m 0700 "$VN_RUNTIME_DIR"
    status=0
    vntoolbox /P:Varnel_C210_Cups --status --json > "$work/status-cups.json" \
        2> "$work/status-cups.err" || status=$?
    [[ $status -eq 0 ]] || fail "vntoolbox --status on CUPS ended with $status: $(cat "$work/status-cups.err" "$work/status-cups.json")"
    grep -q '"status": *"Ready"' "$work/status-cups.json" ||
        fail "the CUPS queue's printer is not reported ready: $(cat "$work/status-cups.json")"
    # Pictures of the installed Tool Box on that queue, when asked for.
    if [[ -n ${VN_PACKAGE_TOUR_DIR:-} ]]; then
        QT_QPA_PLATFORM=offscreen vntoolbox /P:Varnel_C210_Cups --tour "$VN_PACKAGE_TOUR_DIR" \
            > "$work/tour.log" 2>&1 || fail "the tour on the CUPS queue failed: $(cat "$work/tour.log")"
    fi
    monitor=$(tr -dc '0-9' < "$VN_RUNTIME_DIR/vnstatmon.lock")
    kill "$monitor" 2> /dev/null || true
    for _ in $(seq 50); do
        kill -0 "$monitor" 2> /dev/null || break
        sleep 0.1
    done
    step "the status window of the CUPS queue"
    check_status_window Varnel_C210_Cups
    kill "$cupsd_pid" 2> /dev/null || true
    wait "$cupsd_pid" 2> /dev/null || true
    cupsd_pid=
    unset CUPS_SERVER VN_SPOOLER
else
    step "no cupsd: the CUPS queue is not checked"
fi

kill "$sim_pid"
wait "$sim_pid" 2> /dev/null || true
sim_pid=
unset VN_REGISTRY_HKLM

# ---- remove, then purge: nothing left ----
step "dpkg -r"
dpkg_root -r "$package" > "$work/dpkg-remove.log" 2>&1 ||
    { cat "$work/dpkg-remove.log" >&2; fail "dpkg could not remove the package"; }
[[ ! -e $root/usr/bin/vntoolbox ]] || fail "remove left the programs"
[[ -f $root/etc/varnel/status-monitor.reg ]] || fail "remove took the configuration"

step "dpkg -P"
dpkg_root -P "$package" > "$work/dpkg-purge.log" 2>&1 ||
    { cat "$work/dpkg-purge.log" >&2; fail "dpkg could not purge the package"; }
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' \
    -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*')
[[ -z $left ]] || fail "purge left: $left"
[[ -z $(ls -A "$install_home") ]] || fail "removing or purging wrote into the home folder"

echo "package-check: passed ($(basename "$deb"))"
