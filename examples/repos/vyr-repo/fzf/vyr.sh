name=fzf
version=0.46.1
release=1
desc="Command-line fuzzy finder"
homepage="https://github.com/junegunn/fzf"
license=('MIT')
arch=('x86_64')
depends=('glibc')
makedepends=('go')
sources=("https://github.com/junegunn/fzf/archive/v${version}.tar.gz")
sha256sums=('883ed570d976514ad7bd3e059070db7fd0374d556e7f51b1009b2e8212fe017a')

build() {
  cd "fzf-${version}"
  export CGO_ENABLED=0 GOFLAGS="-trimpath -mod=readonly"
  go build -ldflags "-X main.version=${version}" -o fzf .
}

package() {
  cd "fzf-${version}"
  install -Dm755 fzf "$destdir/usr/bin/fzf"
  install -Dm644 man/man1/fzf.1 "$destdir/usr/share/man/man1/fzf.1"
  install -Dm644 shell/key-bindings.bash "$destdir/usr/share/fzf/key-bindings.bash"
}
