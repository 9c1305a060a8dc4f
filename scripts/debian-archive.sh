# Sourced by the scripts that take packages from Debian's archive without touching the machine's
# apt setup: an apt state of their own (sources list, lists, cache, status) in a folder they
# choose, a download that is tried again, and one clear line when the archive cannot be reached.
#
#   . scripts/debian-archive.sh
#   debian_apt_state DIR SUITE ARCH TYPES   sets apt_options for apt-get and apt-cache
#   debian_apt_update                        fetches the signed lists, or fails saying why
#   debian_fetch_source PACKAGE DIR          unpacks the newest fetchable version into DIR
#
# OSTREL_DEBIAN_MIRROR names the archive (default: the machine's own, else deb.debian.org); its
# security archive is the same URL with -security.

debian_mirror=${OSTREL_DEBIAN_MIRROR:-$(sed -n 's/^URIs: *\(.*\/debian\)\/\?$/\1/p' \
    /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)}
debian_mirror=${debian_mirror:-http://deb.debian.org/debian}
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# An apt state in DIR for SUITE (bookworm, trixie) on ARCH (amd64, arm64), with the lines of
# TYPES ("deb", "deb-src" or both). The status file is empty: nothing counts as installed.
debian_apt_state() { # dir, suite, architecture, types
    local dir=$1 suite=$2 arch=$3 type
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    : >"$dir/status"
    : >"$dir/sources.list"
    for type in $4; do
        cat >>"$dir/sources.list" <<EOF
$type [signed-by=$debian_keyring] $debian_mirror $suite main
$type [signed-by=$debian_keyring] $debian_mirror $suite-updates main
$type [signed-by=$debian_keyring] $debian_mirror-security $suite-security main
EOF
    done
    apt_options=(-o "Dir::Etc::SourceList=$dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
                 -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache" -o "Dir::State::status=$dir/status"
                 -o "APT::Architecture=$arch" -o "APT::Architectures=$arch" -o Debug::NoLocking=1
                 -o APT::Sandbox::User=root -o Acquire::Retries=3)
}

debian_apt_update() {
    local log
    if ! log=$(apt-get "${apt_options[@]}" -q update 2>&1) || grep -q '^\(W\|E\): Failed to fetch' <<<"$log"; then
        echo "$log" | grep '^\(W\|E\):' >&2
        echo "Debian's archive at $debian_mirror cannot be reached (tried 4 times): no packages can be fetched" >&2
        exit 1
    fi
}

# The newest version the archive serves, each file checked against the signed index: a mirror
# may list a file it does not hold (a security update's, an upstream signature), which is then
# taken from the security archive's pool, else the point release before it is taken.
debian_fetch_source() { # source package, folder to unpack into
    local package=$1 dir=$2 version uri name hash
    for version in $(apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -urV); do
        rm -rf "$dir"
        mkdir -p "$dir"
        while read -r uri name hash; do
            /usr/lib/apt/apt-helper "${apt_options[@]}" download-file "$uri" "$dir/$name" "$hash" >/dev/null 2>&1 ||
                /usr/lib/apt/apt-helper "${apt_options[@]}" download-file \
                    "${uri/#$debian_mirror\/pool\//$debian_mirror-security/pool/updates/}" "$dir/$name" "$hash" >/dev/null 2>&1 ||
                continue 2
        done < <(apt-get "${apt_options[@]}" source --print-uris "$package=$version" 2>/dev/null |
            sed -n "s/^'\([^']*\)' \([^ ]*\) [0-9]* \(SHA256:[0-9a-f]*\)$/\1 \2 \3/p")
        if (cd "$dir" && dpkg-source -x ./*.dsc "$package" >/dev/null 2>&1); then
            echo "$package $version"
            return 0
        fi
    done
    echo "no version of Debian's source package $package could be fetched from $debian_mirror" >&2
    exit 1
}
