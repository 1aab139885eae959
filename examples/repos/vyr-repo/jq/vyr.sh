name=jq
version=1.7.1
release=2
desc="Command-line JSON processor"
homepage="https://jqlang.github.io/jq/"
license=('MIT')
arch=('x86_64')
depends=('oniguruma')
sources=("https://github.com/jqlang/jq/releases/download/jq-${version}/jq-${version}.tar.gz")
sha256sums=('d692fad6d78e0cc00e17bc01595773d08b55c07c6b11e5df308bdb9d867dfbc6')

build() {
  cd "jq-${version}"
  ./configure --prefix=/usr --disable-docs --with-oniguruma=yes
  make
}

package() {
  cd "jq-${version}"
  make DESTDIR="$destdir" install
}
