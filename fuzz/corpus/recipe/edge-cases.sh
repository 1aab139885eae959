  version='2.0' # pinned
version=$pkgver
version=
version=""
desc="quoted"
xdesc=not-a-description
homepage=https://example.org/x
# see https://github.com/o/r and https://github.com/o/s
sources=("https://a.example/x.tgz" 'https://b.example/y.tgz')
http://github.com/plain
