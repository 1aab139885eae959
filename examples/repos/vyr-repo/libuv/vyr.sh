name=libuv
version=1.47.0
release=1
desc="Multi-platform support library with a focus on asynchronous I/O"
homepage="https://libuv.org"
license=('MIT')
arch=('x86_64')
depends=('glibc')
makedepends=('autoconf' 'automake' 'libtool')
sources=("https://github.com/libuv/libuv/archive/v${version}/libuv-${version}.tar.gz")
sha256sums=('510a4f081690d1438b317d1fc1b5ae314f441b8d6f2e3a9899960b7dbc23dc7a')

build() {
  cd "libuv-${version}"
  ./autogen.sh
  ./configure --prefix=/usr
  make
}

package() {
  cd "libuv-${version}"
  make DESTDIR="$destdir" install
  install -Dm644 LICENSE "$destdir/usr/share/licenses/libuv/LICENSE"
}
