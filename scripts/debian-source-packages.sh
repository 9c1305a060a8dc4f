# Debian's source packages for the scripts that build from them, fetched with apt-get source
# through an apt state of the caller's own (sources list, lists and cache in one folder, signed
# by Debian's keyring): the machine's apt setup is not touched. Sourced, not run:
#
#   . scripts/debian-source-packages.sh
#   debian_sources_init FOLDER SUITE LABEL   the deb-src list of SUITE (e.g. bookworm, trixie)
#                                            in FOLDER, and its package lists; fails when the
#                                            archive cannot be reached
#   fetch_source PACKAGE FOLDER              unpacks the newest version the archive serves into
#                                            FOLDER (emptied first), prints "LABEL: PACKAGE
#                                            VERSION" and leaves the version in fetched_version
#
# OSTREL_DEBIAN_MIRROR names the archive (default http://deb.debian.org/debian; its security
# archive is the same URL with -security).

debian_sources_init() { # apt folder, suite, label for the messages
    local dir=$1 suite=$2 keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    local mirror=${OSTREL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
    debian_sources_label=$3
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    cat >"$dir/sources.list" <<EOF
deb-src [signed-by=$keyring] $mirror $suite main
deb-src [signed-by=$keyring] $mirror $suite-updates main
deb-src [signed-by=$keyring] $mirror-security $suite-security main
EOF
    apt_options=(-o "Dir::Etc::SourceList=$dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
                 -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache" -o Debug::NoLocking=1
                 -o APT::Sandbox::User=root -o Acquire::Retries=3)
    apt-get "${apt_options[@]}" -qq update
}

source_versions() { # source package: the versions the lists name, newest first
    apt-cache "${apt_options[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -urV
}

# The newest version the archive serves: a security update's files can be missing from a
# mirror that lists them, and then the point release before it is taken.
fetch_source() { # source package, folder
    local package=$1 folder=$2 version
    for version in $(source_versions "$package"); do
        rm -rf "$folder"
        mkdir -p "$folder"
        if (cd "$folder" && apt-get "${apt_options[@]}" -qq source "$package=$version" >/dev/null 2>&1); then
            echo "$debian_sources_label: $package $version"
            fetched_version=$version
            return 0
        fi
    done
    echo "$debian_sources_label: no version of the source package $package could be fetched" >&2
    exit 1
}
