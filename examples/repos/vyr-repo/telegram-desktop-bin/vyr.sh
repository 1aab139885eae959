name=telegram-desktop-bin
version=4.14.9
release=1
desc="Official Telegram Desktop client (static build from upstream)"
homepage="https://desktop.telegram.org"
license=('GPL-3.0-only')
arch=('x86_64')
depends=('desktop-file-utils' 'glib2' 'hicolor-icon-theme')
provides=('telegram-desktop')
conflicts=('telegram-desktop')
sources=("https://github.com/telegramdesktop/tdesktop/releases/download/v${version}/tsetup.${version}.tar.xz")
sha256sums=('cda70ed1cf3bb023bc1d9b4db3ec8f5c8d638d9a5840cb8bd2fd3c07ea5c48db')

package() {
  install -Dm755 Telegram/Telegram "$destdir/opt/telegram/telegram-desktop"
  install -d "$destdir/usr/bin"
  ln -s /opt/telegram/telegram-desktop "$destdir/usr/bin/telegram-desktop"
}
