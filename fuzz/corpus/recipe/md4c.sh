name=md4c
version=0.5.2
release=1
desc="C Markdown parser, fast and compliant with CommonMark"
homepage="https://github.com/mity/md4c"
license=('MIT')
arch=('x86_64')
makedepends=('cmake')
# Upstream tags its releases as release-x.y.z.
sources=("https://github.com/mity/md4c/archive/release-${version}.tar.gz")
sha256sums=('4e56700c46e1437007862981cda60c767075bfce6eed7819e9f8740dca55dc1d')

build() {
  cmake -B build -S "md4c-release-${version}" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release
  cmake --build build
}

package() {
  DESTDIR="$destdir" cmake --install build
}
