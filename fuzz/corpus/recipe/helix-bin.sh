# Prebuilt release of the Helix editor.
name=helix-bin
version=23.10
release=1
desc="Post-modern modal text editor (prebuilt binary)"
homepage="https://helix-editor.com"
license=('MPL-2.0')
arch=('x86_64')
provides=('helix')
conflicts=('helix')
sources=("https://github.com/helix-editor/helix/releases/download/${version}/helix-${version}-x86_64-linux.tar.xz")
sha256sums=('43a778f359c8e9c88042f2b18ffab49a328f51224b169403f0b31995b0b0dd04')

package() {
  cd "helix-${version}-x86_64-linux"
  install -Dm755 hx "$destdir/usr/lib/helix/hx"
  cp -r runtime "$destdir/usr/lib/helix/runtime"
  install -d "$destdir/usr/bin"
  ln -s /usr/lib/helix/hx "$destdir/usr/bin/hx"
}
