#!/bin/sh
# Installs the built program into a scratch prefix and checks the installed
# desktop entry and metainfo with the desktop's own validators.
set -eu
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
share=$prefix/share
desktop=$share/applications/com.hathelsoftware.Zarvex.desktop
metainfo=$share/metainfo/com.hathelsoftware.Zarvex.metainfo.xml
test -x "$prefix/bin/zarvex" || { echo "no program in $prefix/bin"; exit 1; }
test -s "$share/icons/hicolor/scalable/apps/zarvex.svg" || { echo "no icon"; exit 1; }
desktop-file-validate "$desktop"
grep -qx 'MimeType=inode/directory;' "$desktop" || { echo "the entry cannot open folders"; exit 1; }
grep -qx 'Icon=zarvex' "$desktop" || { echo "the entry names another icon"; exit 1; }
appstreamcli validate --no-net "$metainfo"
# The metainfo launches the installed desktop entry.
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo"
# The manual page (compressed, and readable by man), the copyright and
# changelog of the package, and the version answered without a display.
man=$share/man/man1/zarvex.1.gz
gzip -t "$man" || { echo "no compressed manual page"; exit 1; }
gzip -dc "$man" | grep -q '^\.TH ZARVEX 1' || { echo "the manual page has no title line"; exit 1; }
test -s "$share/doc/zarvex/copyright" || { echo "no copyright file"; exit 1; }
gzip -t "$share/doc/zarvex/changelog.gz" || { echo "no changelog"; exit 1; }
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$prefix/bin/zarvex" --version)
case "$version" in
  "zarvex "[0-9]*) ;;
  *) echo "--version said: $version"; exit 1 ;;
esac
echo "installed files valid"
