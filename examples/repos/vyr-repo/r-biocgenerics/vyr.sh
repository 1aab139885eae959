name=r-biocgenerics
_pkgname=BiocGenerics
_pkgver=0.48.1
version=0.48.1
release=1
desc="S4 generic functions used in Bioconductor"
homepage="https://bioconductor.org/packages/BiocGenerics"
license=('Artistic-2.0')
arch=('any')
depends=('r')
sources=("https://bioconductor.org/packages/release/bioc/src/contrib/${_pkgname}_${_pkgver}.tar.gz")
sha256sums=('5fa8c5b5f37f4dfd0d3e5a8b7a5f0d1d5b5b6c8a43e64d7f4e8c1be4a10c8a2f')

build() {
  R CMD INSTALL --build "${_pkgname}_${_pkgver}.tar.gz" -l "$srcdir"
}

package() {
  install -dm755 "$destdir/usr/lib/R/library"
  cp -a --no-preserve=ownership "$srcdir/${_pkgname}" "$destdir/usr/lib/R/library"
}
