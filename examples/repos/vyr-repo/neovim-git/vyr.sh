# Development snapshot, built from the master branch.
name=neovim-git
version=0.10.0
release=1
desc="Fork of Vim aiming to improve user experience, plugins, and GUIs (development version)"
homepage="https://neovim.io"
license=('Apache-2.0' 'Vim')
arch=('x86_64')
depends=('libuv' 'luajit' 'libvterm' 'msgpack-c' 'tree-sitter' 'unibilium')
makedepends=('cmake' 'git' 'ninja')
provides=('neovim')
conflicts=('neovim')
sources=("neovim::git+https://github.com/neovim/neovim.git")
sha256sums=('SKIP')

build() {
  cmake -S neovim -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
  cmake --build build
}

package() {
  DESTDIR="$destdir" cmake --install build
}
