# Valve publishes one unversioned tarball; the updater watches its
# Last-Modified date instead of a release feed.
name=steamcmd
version=20231215
release=1
desc="Command-line version of the Steam client for dedicated servers"
homepage="https://github.com/ValveSoftware/steam-for-linux"
license=('custom:Steam')
arch=('x86_64')
depends=('lib32-gcc-libs')
sources=("https://steamcdn-a.akamaihd.net/client/installer/steamcmd_linux.tar.gz")
sha256sums=('f2acdbe042d5bcc183ae708949b8a54be4ed04829474926fbfff2bcbd75b8c10')

package() {
  install -d "$destdir/usr/lib/steamcmd"
  cp -a linux32 steamcmd.sh "$destdir/usr/lib/steamcmd/"
  install -Dm755 /dev/stdin "$destdir/usr/bin/steamcmd" <<'SH'
#!/bin/sh
exec /usr/lib/steamcmd/steamcmd.sh "$@"
SH
}
