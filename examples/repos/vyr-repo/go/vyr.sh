name=go
version=1.21.6
release=1
desc="Core compiler tools for the Go programming language"
homepage="https://go.dev"
license=('BSD-3-Clause')
arch=('x86_64')
sources=("https://go.dev/dl/go${version}.linux-amd64.tar.gz")
sha256sums=('126bf560f0d3dfa6b36ec1fcb6c823f3923d7c02c439b21ed67c5d54a7d28eb1')

package() {
  install -d "$destdir/usr/lib" "$destdir/usr/bin"
  cp -a go "$destdir/usr/lib/go"
  ln -s /usr/lib/go/bin/go "$destdir/usr/bin/go"
  ln -s /usr/lib/go/bin/gofmt "$destdir/usr/bin/gofmt"
}
