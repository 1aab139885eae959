name=lua
version=5.4.6
release=1
desc="Powerful, efficient, lightweight, embeddable scripting language"
homepage="https://www.lua.org"
license=('MIT')
arch=('x86_64')
depends=('readline')
sources=("https://www.lua.org/ftp/lua-${version}.tar.gz")
sha256sums=('09555557fa14581c60952fbe6f8408041d03c033f2d7ebb19c4a10e4476c7252')

build() {
  cd "lua-${version}"
  make MYCFLAGS="$CFLAGS -fPIC" MYLDFLAGS="$LDFLAGS" linux-readline
}

package() {
  cd "lua-${version}"
  make INSTALL_TOP="$destdir/usr" INSTALL_MAN="$destdir/usr/share/man/man1" install
}
