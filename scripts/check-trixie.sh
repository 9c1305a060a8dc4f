#!/usr/bin/env bash
# The trixie stage of the test command: the Linux packages on Debian 13, the current Debian
# release, as its users get them. From Debian's archive, on every run:
#   - a brand-new Debian 13 root (debootstrap, minbase) with Debian 13's Ardour: the amd64 .deb
#     installs there with apt, its renderer renders the demo through the installed VST3, the
#     project's host loads the installed VST3 and LV2 (the Release build's host tests), the daw
#     checks pass with the installed bundles (scripts/check-daw.sh), and a purge leaves nothing;
#   - for each architecture, a root of Debian 13's platform libraries alone (the C library, the
#     C++ runtime, ALSA and the X11 libraries the framework opens at run time): the tarball's
#     renderer, VST3, LV2 and Standalone work there (the arm64 renderer under qemu);
#   - apt's answer for the arm64 .deb against Debian 13's arm64 archive.
# Every render gives the Debian 12 build's demo bit for bit (rendered here by the same package).
#
# The roots are made anew on every run, in OSTREL_TRIXIE_DIR (default /tmp/kolvanetube-trixie,
# outside the work tree), and used in private mount namespaces, the work tree seen read-only. A
# root kept from an earlier run is not reused: the archive may have had updates since, an
# earlier run may have changed it, and checking it would cost as much as making it. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
here=$PWD

build_dir=${OSTREL_BUILD_DIR:-build}
arm64_build_dir=${OSTREL_ARM64_BUILD_DIR:-build-arm64}
scratch=$(realpath -m "${OSTREL_TRIXIE_DIR:-/tmp/kolvanetube-trixie}")

fail() {
    echo "trixie check: $*" >&2
    exit 1
}
[[ $(id -u) -eq 0 ]] || fail "needs root (debootstrap and chroot)"
case "$scratch/" in "$here/"* | / | /tmp/) fail "OSTREL_TRIXIE_DIR must be a folder of its own outside the work tree, not $scratch" ;; esac
# Nothing is mounted there outside the namespaces, so removing it touches nothing else.
rm -rf --one-file-system "$scratch"
mkdir -p "$scratch"

. scripts/debian-archive.sh

# --- The packages, and the demo the Debian 12 build renders -----------------------------------
made=$(OSTREL_SKIP_INSTALL=1 OSTREL_PACKAGE_PLATFORMS=linux bash scripts/package.sh | grep -E '^/.*\.(deb|tar\.gz)$')
package_file() { # name pattern
    grep -E -e "$1" <<<"$made" || fail "package.sh made no file matching $1"
}
deb_amd64=$(package_file '_amd64\.deb$')
deb_arm64=$(package_file '_arm64\.deb$')
tarball_amd64=$(package_file '-linux-x86_64\.tar\.gz$')
tarball_arm64=$(package_file '-linux-aarch64\.tar\.gz$')

dpkg-deb -x "$deb_amd64" "$scratch/bookworm"
mkdir -p "$scratch/home"
HOME="$scratch/home" "$scratch/bookworm/usr/bin/kolvanetube-render" -o "$scratch/demo-bookworm.wav" >/dev/null
same_demo() { # rendered demo, where
    cmp "$scratch/demo-bookworm.wav" "$1" >/dev/null || fail "$2: the demo differs from the Debian 12 build's"
    echo "$2: the demo is the Debian 12 build's, bit for bit"
}

# Runs a program of ROOT with only the environment given, in a mount namespace of its own
# (gone with it) that shows it /proc, /dev, the machine's X server sockets and the work tree
# (read-only, at its own path, where the build's programs find their files).
in_root() { # root, [NAME=value...] program, arguments...
    unshare -m --propagation private bash -c '
        root=$1 tree=$2
        shift 2
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount -t tmpfs tmpfs "$root/dev/shm"
        mkdir -p "$root$tree" "$root/tmp/.X11-unix"
        mount --bind "$tree" "$root$tree"
        mount -o remount,bind,ro "$root$tree"
        [[ ! -d /tmp/.X11-unix ]] || mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
        variables=()
        while [[ $1 == *=* ]]; do
            variables+=("$1")
            shift
        done
        exec env -i "${variables[@]}" /usr/sbin/chroot "$root" "$@"' in-root "$1" "$here" "${@:2}"
}

# --- Debian 13 on arm64: the package resolves, the tarball's renderer runs ----------------------
# The platform libraries of Debian 13 alone, from their packages (each checked against the
# archive's signed index), unpacked into ROOT with the merged /usr layout Debian 13 has.
platform_root() { # architecture, root
    local arch=$1 root=$2 deb
    debian_apt_state "$scratch/apt-$arch" trixie "$arch" deb
    debian_apt_update
    apt-get "${apt_options[@]}" -qq install --download-only --no-install-recommends \
        libc6 libgcc-s1 libstdc++6 libasound2t64 libx11-6 libxext6 libxcursor1 libxinerama1 libxrender1 libxrandr2 \
        >/dev/null || fail "Debian 13's platform libraries for $arch could not be fetched"
    mkdir -p "$root"/{usr/bin,usr/lib,usr/lib64,proc,dev,tmp,opt}
    for deb in "$scratch/apt-$arch/cache/archives/"*.deb; do
        dpkg-deb -x "$deb" "$root"
    done
    for dir in bin lib lib64; do
        [[ -e $root/$dir ]] || ln -s "usr/$dir" "$root/$dir"
    done
    echo "$arch platform root: $(cd "$scratch/apt-$arch/cache/archives" && ls -- *.deb | sed 's/_.*//' | paste -sd' ')"
}

arm64_root="$scratch/platform-arm64"
platform_root arm64 "$arm64_root"
# The same apt state, where nothing counts as installed: apt must find everything the package
# needs in Debian 13's arm64 archive.
resolved=$(apt-get "${apt_options[@]}" install --simulate "$deb_arm64" 2>&1) ||
    fail "apt cannot install the arm64 package on Debian 13's arm64 archive: $(grep -E '^ |^E:' <<<"$resolved")"
echo "arm64: apt resolves $(basename "$deb_arm64") on Debian 13 ($(grep -c '^Inst ' <<<"$resolved") packages)"
tar -xzf "$tarball_arm64" -C "$arm64_root/opt"
arm64_tree=$(find "$arm64_root/opt" -mindepth 1 -maxdepth 1 -type d)
HOME="$scratch/home" qemu-aarch64-static -L "$arm64_root" "$arm64_tree/bin/kolvanetube-render" -o "$scratch/demo-arm64.wav" >/dev/null
same_demo "$scratch/demo-arm64.wav" "arm64 tarball's renderer on Debian 13's arm64 platform libraries (qemu)"

# --- The x86-64 tarball on Debian 13's platform libraries alone --------------------------------
tarball_root="$scratch/platform-amd64"
platform_root amd64 "$tarball_root"
tar -xzf "$tarball_amd64" -C "$tarball_root/opt"
tree=/opt/$(basename "$tarball_amd64" .tar.gz)
run_in_tarball_root() { # [NAME=value...] program, arguments...: as a user with an empty home
    in_root "$tarball_root" HOME=/tmp/home LC_ALL=C.UTF-8 "$@"
}
mkdir -p "$tarball_root/tmp/home"
run_in_tarball_root "$tree/bin/kolvanetube-render" -o /tmp/demo.wav >/dev/null
same_demo "$tarball_root/tmp/demo.wav" "x86-64 tarball's renderer on Debian 13's platform libraries"
# The project's host, built on Debian 12, loads the tarball's bundles there; its other tests
# need only the build's files, which the work tree holds.
host_tests=$here/$build_dir/tests/ostrel_host_tests
run_in_tarball_root OSTREL_VST3_BUNDLE="$tree/lib/vst3/KolvaneTube.vst3" OSTREL_LV2_BUNDLE="$tree/lib/lv2/KolvaneTube.lv2" \
    "$host_tests" --gtest_filter='-HostedSoak.*' --gtest_brief=1 2>&1 | tail -n 3
echo "x86-64 tarball's VST3 and LV2: the host tests pass on Debian 13's platform libraries"
# The Standalone opens its window on a virtual display (the X libraries are the root's) and
# plays on until it is stopped.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
    [[ ! -s $scratch/display ]] || break
    sleep 0.1
done
export -f in_root run_in_tarball_root
export here tarball_root
standalone=0
timeout 10 bash -c 'run_in_tarball_root DISPLAY=:$(cat "$1") "$2"' standalone "$scratch/display" "$tree/bin/kolvanetube" \
    >"$scratch/standalone.log" 2>&1 || standalone=$?
kill "$xvfb"
[[ $standalone -eq 124 ]] ||
    fail "the x86-64 tarball's Standalone stopped on Debian 13's platform libraries (status $standalone): $(tail -n 5 "$scratch/standalone.log")"
echo "x86-64 tarball's Standalone: opened its window on Debian 13's platform libraries and played on until stopped"

# --- The amd64 package in a brand-new Debian 13 ---------------------------------------------
root="$scratch/root"
made_root=false
for attempt in 1 2 3; do
    rm -rf --one-file-system "$root"
    if debootstrap --variant=minbase trixie "$root" "$debian_mirror" >"$scratch/debootstrap.log" 2>&1; then
        made_root=true
        break
    fi
    sleep $((attempt * 5))
done
$made_root || fail "debootstrap could not make a Debian 13 root from $debian_mirror (tried 3 times): see $scratch/debootstrap.log"
printf 'deb %s trixie main\ndeb %s trixie-updates main\ndeb %s-security trixie-security main\n' \
    "$debian_mirror" "$debian_mirror" "$debian_mirror" >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb_amd64" "$root/tmp/"
root_shell() { # script, run by bash in the root as root
    in_root "$root" HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -euo pipefail -c "$1"
}
apt_get="apt-get -q -o Acquire::Retries=3 -o Dpkg::Use-Pty=0"
# Debian 13's Ardour and numpy for the daw checks, before anything of ours.
root_shell "$apt_get update >/dev/null && $apt_get install -y --no-install-recommends ardour python3-numpy >/dev/null" ||
    fail "Ardour could not be installed in the Debian 13 root from $debian_mirror"
echo "Debian 13 root: Ardour $(root_shell 'dpkg-query -W -f="\${Version}" ardour')"

# Everything the package could leave behind, listed before it comes.
files_now() {
    root_shell 'find / -xdev \( -path /proc -o -path /dev -o -path /tmp -o -path /var -o -path /run -o -path /root \) -prune -o -print | sort'
}
before=$(files_now)

# As a user installs it: apt, with the recommended packages.
deb_name=$(basename "$deb_amd64")
root_shell "$apt_get install -y /tmp/$deb_name >/dev/null" || fail "apt could not install $deb_name on Debian 13"
echo "Debian 13: apt installed $deb_name"
root_shell 'cd /tmp && kolvanetube-render -o /tmp/demo.wav' | grep -q "), /usr/lib/vst3/KolvaneTube.vst3$" ||
    fail "the installed renderer did not use the installed VST3"
same_demo "$root/tmp/demo.wav" "Debian 13 with the package: the installed renderer"
root_shell "OSTREL_VST3_BUNDLE=/usr/lib/vst3/KolvaneTube.vst3 OSTREL_LV2_BUNDLE=/usr/lib/lv2/KolvaneTube.lv2 \
    $host_tests --gtest_filter='-HostedSoak.*' --gtest_brief=1" | tail -n 3
echo "Debian 13 with the package: the host tests pass on the installed VST3 and LV2"
root_shell "cd $here && OSTREL_BUILD_DIR=$build_dir OSTREL_DAW_INSTALLED=/usr OSTREL_DAW_SCRATCH=/tmp/daw-check bash scripts/check-daw.sh"

root_shell "$apt_get purge -y kolvanetube >/dev/null && $apt_get autoremove --purge -y >/dev/null"
left=$(diff <(echo "$before") <(files_now) || true)
[[ -z $left ]] || fail "the purge left or changed: $left"
echo "Debian 13: apt purge kolvanetube left nothing behind"
