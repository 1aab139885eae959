name=cmake
version=3.28.1
release=1
desc="Cross-platform open-source make system"
homepage="https://cmake.org"
license=('BSD-3-Clause')
arch=('x86_64')
depends=('curl' 'expat' 'jsoncpp' 'libarchive' 'libuv' 'rhash' 'zlib')
makedepends=('gcc' 'make')
sources=("https://github.com/Kitware/CMake/releases/download/v${version}/cmake-${version}.tar.gz")
sha256sums=('18a87a179a038e285fe769ba8de20b25148bed16dc46937295409582bc0bad46')

build() {
  cd "cmake-${version}"
  ./bootstrap --prefix=/usr --system-libs --no-system-cppdap --parallel="$(nproc)"
  make
}

package() {
  cd "cmake-${version}"
  make DESTDIR="$destdir" install
}
