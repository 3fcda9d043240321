#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/make-update.sh --build DIR --key KEY.pem --out DIR [--version V] [--exe NAME] [--base NAME]
#
# Makes an update for portable installs of Qor from a build:
#   OUT/<base>-<version>.run      the package: a self-extracting shell script that puts the programs of the
#                                 build (Qor, qor-peer, UpdateQor and the helper qor-sheetread) in place
#                                 beside the installed program and marks the folder (Qor.portable)
#   OUT/<base>-<version>.run.manifest      what is signed: Version, UpdateFileName, Size and SHA256 of the
#                                 package; the updater runs the package only when the manifest's signature
#                                 holds for the client's PublicKey, the package matches it and its Version
#                                 is newer than the running client's
#   OUT/<base>-<version>.run.manifest.sig  the manifest's Ed25519 signature (64 raw bytes) made with KEY.pem
#   OUT/<base>-<version>.run.sig  the package's own signature, for updaters of older clients
#   OUT/Qor_Update.txt            the update list the clients read
# Copy the files to /uploadfiles/QorUpdata/ on the update server (any static HTTP server).
#
#   --version V  the version offered (four numbers); it must be the version built into DIR's Qor (the
#                default), so that an installed package never offers itself again
#   --exe NAME   the program started after the update, relative to the install folder (ExeFileName);
#                default: none (the client's own program is started again)
#   --base NAME  the package's file name before the version; default qor-update
#
# A key pair: openssl genpkey -algorithm ed25519 -out key.pem
# The PublicKey setting of the clients: scripts/make-update.sh --public-key key.pem
set -euo pipefail

die() { echo "make-update.sh: $*" >&2; exit 2; }

public_key() { # base64 of the raw 32-byte key: the last 32 bytes of the DER public key
    openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0
    echo
}

build='' key='' out='' version='' exe='' base='qor-update'
while (($#)); do
    case $1 in
    --build) build=${2:?}; shift 2 ;;
    --key) key=${2:?}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --version) version=${2:?}; shift 2 ;;
    --exe) exe=${2:?}; shift 2 ;;
    --base) base=${2:?}; shift 2 ;;
    --public-key) public_key "${2:?}"; exit 0 ;;
    -h | --help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument $1 (see --help)" ;;
    esac
done
[[ -n $build && -n $key && -n $out ]] || die "--build, --key and --out are required (see --help)"
[[ -f $key ]] || die "no key file $key"

programs=()
for p in src/app/Qor peer/qor-peer updater/UpdateQor src/libexec/qor/qor-sheetread; do
    [[ -x $build/$p ]] && programs+=("$build/$p")
done
[[ -x $build/src/app/Qor ]] || die "$build/src/app/Qor is missing: build Qor first"

built=$(grep -aoE 'QorFileVersion=[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+' "$build/src/app/Qor" | head -n1 | cut -d= -f2 || true)
[[ -n $built ]] || die "no version in $build/src/app/Qor"
[[ -n $version ]] || version=$built
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "version $version is not four numbers"
# A package whose programs carry another version would be offered again after it ran, without end.
[[ $version == "$built" ]] || die "--version $version differs from the version $built built into $build/src/app/Qor"
[[ -z $exe || ! $exe =~ (^/|(^|/)\.\.(/|$)) ]] || die "--exe must be a path inside the install folder"
[[ $base =~ ^[A-Za-z0-9._-]+$ ]] || die "--base must be a plain file name"

mkdir -p "$out"
package="$out/$base-$version.run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for p in "${programs[@]}"; do
    cp -p "$p" "$work/"
done

{
    cat <<SCRIPT
#!/bin/sh
# Qor $version: puts the programs it carries in place beside the installed Qor. The updater runs it in
# QorData/Update with QOR_INSTALL_DIR set to the install folder; run by hand, pass the folder instead.
set -eu
dest=\${1:-\${QOR_INSTALL_DIR:-}}
[ -n "\$dest" ] || { echo "usage: \$0 INSTALL_FOLDER" >&2; exit 2; }
[ -d "\$dest" ] || { echo "\$0: no folder \$dest" >&2; exit 2; }
tmp=\$(mktemp -d)
trap 'rm -rf "\$tmp"' EXIT
line=\$(awk '/^__QOR_PAYLOAD__\$/ { print NR + 1; exit }' "\$0")
tail -n +"\$line" "\$0" | tar -xzf - -C "\$tmp"
for f in "\$tmp"/*; do
    name=\$(basename "\$f")
    # A copy beside the target, then a rename: a program is never half written.
    cp -p "\$f" "\$dest/.\$name.new"
    mv -f "\$dest/.\$name.new" "\$dest/\$name"
done
# The data stays beside the programs: the marker makes the folder a portable install.
[ -e "\$dest/Qor.portable" ] || : >"\$dest/Qor.portable"
exit 0
__QOR_PAYLOAD__
SCRIPT
    tar -czf - -C "$work" .
} >"$package"
chmod 755 "$package"

openssl pkeyutl -sign -rawin -inkey "$key" -in "$package" -out "$package.sig"
[[ $(stat -c %s "$package.sig") -eq 64 ]] || die "the signature is not 64 bytes: is $key an Ed25519 key?"

{
    printf 'Version=%s\r\n' "$version"
    printf 'UpdateFileName=%s\r\n' "$(basename "$package")"
    printf 'Size=%s\r\n' "$(stat -c %s "$package")"
    printf 'SHA256=%s\r\n' "$(sha256sum "$package" | cut -d' ' -f1)"
} >"$package.manifest"
openssl pkeyutl -sign -rawin -inkey "$key" -in "$package.manifest" -out "$package.manifest.sig"

{
    printf 'Version=%s\r\n' "$version"
    printf 'UpdateFileName=%s\r\n' "$(basename "$package")"
    [[ -z $exe ]] || printf 'ExeFileName=%s\r\n' "$exe"
} >"$out/Qor_Update.txt"

echo "make-update.sh: $package ($version), $package.manifest(.sig), $package.sig, $out/Qor_Update.txt"
