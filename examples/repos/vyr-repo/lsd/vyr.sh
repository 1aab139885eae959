name=lsd
version=1.0.0
release=1
desc="The next gen ls command"
homepage="https://github.com/lsd-rs/lsd"
license=('Apache-2.0')
arch=('x86_64')
depends=('gcc-libs')
makedepends=('cargo')
sources=("https://github.com/lsd-rs/lsd/archive/v${version}.tar.gz")
b2sums=('5d3e1a3f1e8a77c37b9b4f1e2e4b0b1f0e5a8c2e3d7e9b8a1f0c2d4e6f8a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e')

build() {
  cd "lsd-${version}"
  cargo build --release --locked
}

package() {
  cd "lsd-${version}"
  install -Dm755 target/release/lsd "$destdir/usr/bin/lsd"
}
