name=ripgrep
version=14.1.0
release=1
desc="Search tool that recursively searches directories for a regex pattern"
homepage="https://github.com/BurntSushi/ripgrep"
license=('MIT' 'Unlicense')
arch=('x86_64')
depends=('gcc-libs' 'pcre2')
makedepends=('cargo')
sources=("https://github.com/BurntSushi/ripgrep/archive/${version}/ripgrep-${version}.tar.gz")
sha256sums=('7e6f3227b9f1f3fac4ec0d7580ba39a79d337314e1d592b989def27b392b7fb1')

build() {
  cd "ripgrep-${version}"
  cargo build --release --locked --features pcre2
}

package() {
  cd "ripgrep-${version}"
  install -Dm755 target/release/rg "$destdir/usr/bin/rg"
  install -Dm644 LICENSE-MIT "$destdir/usr/share/licenses/ripgrep/LICENSE-MIT"
}
