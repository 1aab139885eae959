name=python-rich
_name=rich
version=13.7.1
release=1
desc="Rich text and beautiful formatting in the terminal"
homepage="https://github.com/Textualize/rich"
license=('MIT')
arch=('any')
depends=('python' 'python-markdown-it-py' 'python-pygments')
makedepends=('python-build' 'python-installer' 'python-poetry-core')
sources=("https://files.pythonhosted.org/packages/source/${_name::1}/${_name}/${_name}-${version}.tar.gz")
sha256sums=('9be308cb1fe2f1f57d67ce99e95af38a1e2bc71ad9813b0e247cf7ffbcc3a432')

build() {
  cd "${_name}-${version}"
  python -m build --wheel --no-isolation
}

package() {
  cd "${_name}-${version}"
  python -m installer --destdir="$destdir" dist/*.whl
}
