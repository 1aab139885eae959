name=gnome-tweaks
version=46.0
release=1
desc="Graphical interface for advanced GNOME settings"
homepage="https://gitlab.gnome.org/GNOME/gnome-tweaks"
license=('GPL-3.0-or-later')
arch=('any')
depends=('gtk4' 'libadwaita' 'python-gobject')
makedepends=('meson' 'ninja')
sources=("https://gitlab.gnome.org/GNOME/gnome-tweaks/-/archive/${version}/gnome-tweaks-${version}.tar.gz")
sha256sums=('57c469bd6256db28306e393f868bd992a9099c20e0771b9ede78fc62bc9b0def')

build() {
  meson setup build "gnome-tweaks-${version}" --prefix=/usr
  meson compile -C build
}

package() {
  meson install -C build --destdir "$destdir"
}
