name=yt-dlp
version=2024.03.10
release=1
desc="Feature-rich command-line audio and video downloader"
homepage="https://github.com/yt-dlp/yt-dlp"
license=('Unlicense')
arch=('any')
depends=('python' 'python-certifi' 'python-websockets')
makedepends=('python-build' 'python-installer' 'python-hatchling')
optdepends=('ffmpeg: merging and post-processing')
sources=("https://files.pythonhosted.org/packages/source/y/yt-dlp/yt_dlp-${version}.tar.gz")
sha256sums=('9488de5ca26edd1a73f71d58d72fe8f2bf33a43fec0bb3dd10d081369ac9eceb')

build() {
  cd "yt_dlp-${version}"
  python -m build --wheel --no-isolation
}

package() {
  cd "yt_dlp-${version}"
  python -m installer --destdir="$destdir" dist/*.whl
}
