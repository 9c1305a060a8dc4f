# Debian's packages for the scripts that take them from the archive (the source packages the
# static libraries and the VST3 validator are built from, the Debian 13 roots of the trixie
# stage), through an apt state of the caller's own (sources list, lists, cache and an empty
# status in one folder, signed by Debian's keyring): the machine's apt setup is not touched.
# Every download is tried again, and an archive that cannot be reached is said so in one line.
# Sourced, not run:
#
#   . scripts/debian-source-packages.sh
#   debian_apt_state FOLDER SUITE ARCH TYPES  sets apt_options for apt-get and apt-cache: the
#                                            TYPES ("deb", "deb-src" or both) of SUITE (bookworm,
#                                            trixie) for ARCH (amd64, arm64), nothing installed
#   debian_apt_update                        fetches the signed lists, or fails saying why
#   debian_sources_init FOLDER SUITE LABEL   the two above for SUITE's deb-src lines on this
#                                            machine's architecture
#   source_versions PACKAGE                  the versions the lists name, newest first
#   fetch_source PACKAGE FOLDER              unpacks the newest version the archive serves into
#                                            FOLDER/PACKAGE (FOLDER emptied first), prints
#                                            "LABEL: PACKAGE VERSION" and leaves the version in
#                                            fetched_version
#
# OSTREL_DEBIAN_MIRROR names the archive (default: the machine's own, else deb.debian.org); its
# security archive is the same URL with -security.

# The machine's own archive, from either form of its apt sources (a debootstrapped machine has
# the one-line form only).
debian_machine_mirror() {
    {
        sed -n 's/^URIs: *\(.*\/debian\)\/\?$/\1/p' /etc/apt/sources.list.d/debian.sources
        sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\/debian\)\/\? .*/\2/p' /etc/apt/sources.list
    } 2>/dev/null | head -n 1 || true
}
debian_mirror=${OSTREL_DEBIAN_MIRROR:-$(debian_machine_mirror)}
debian_mirror=${debian_mirror:-http://deb.debian.org/debian}
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

debian_apt_state() { # folder, suite, architecture, types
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

# apt-get update succeeds even when it fetched nothing: a list it could not fetch counts too.
debian_apt_update() {
    local log
    if ! log=$(apt-get "${apt_options[@]}" -q update 2>&1) || grep -q '^\(W\|E\): Failed to fetch' <<<"$log"; then
        grep '^\(W\|E\):' <<<"$log" >&2
        echo "Debian's archive at $debian_mirror cannot be reached (tried 4 times): no packages can be fetched" >&2
        return 1
    fi
}

debian_sources_init() { # folder, suite, label for the messages
    debian_sources_label=$3
    debian_apt_state "$1" "$2" "$(dpkg --print-architecture)" deb-src
    debian_apt_update
}

source_versions() { # source package: the versions the lists name, newest first
    apt-cache "${apt_options[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -urV
}

# The newest version the archive serves, each file checked against the signed index: a mirror
# may list a file it does not hold (a security update's, an upstream signature), which is then
# taken from the security archive's pool, else the point release before it is taken.
fetch_source() { # source package, folder
    local package=$1 folder=$2 version uri name hash
    for version in $(source_versions "$package"); do
        rm -rf "$folder"
        mkdir -p "$folder"
        while read -r uri name hash; do
            /usr/lib/apt/apt-helper "${apt_options[@]}" download-file "$uri" "$folder/$name" "$hash" >/dev/null 2>&1 ||
                /usr/lib/apt/apt-helper "${apt_options[@]}" download-file \
                    "${uri/#$debian_mirror\/pool\//$debian_mirror-security/pool/updates/}" "$folder/$name" "$hash" >/dev/null 2>&1 ||
                continue 2
        done < <(apt-get "${apt_options[@]}" source --print-uris "$package=$version" 2>/dev/null |
            sed -n "s/^'\([^']*\)' \([^ ]*\) [0-9]* \(SHA256:[0-9a-f]*\)$/\1 \2 \3/p")
        if (cd "$folder" && dpkg-source -x ./*.dsc "$package" >/dev/null 2>&1); then
            echo "$debian_sources_label: $package $version"
            fetched_version=$version
            return 0
        fi
    done
    echo "$debian_sources_label: no version of Debian's source package $package could be fetched from $debian_mirror" >&2
    exit 1
}
