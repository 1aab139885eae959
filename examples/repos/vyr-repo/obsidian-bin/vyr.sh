name=obsidian-bin
version=1.5.3
release=1
desc="Knowledge base that works on local Markdown files (AppImage)"
homepage="https://obsidian.md"
license=('custom:Obsidian')
arch=('x86_64')
depends=('fuse2' 'zlib')
sources=("https://github.com/obsidianmd/obsidian-releases/releases/download/v${version}/Obsidian-${version}.AppImage")
sha256sums=('00721eda1e589a04099cd90accebd82f283c37ad12192fcb2358efe600783219')

package() {
  install -Dm755 "Obsidian-${version}.AppImage" "$destdir/opt/obsidian/Obsidian.AppImage"
  install -d "$destdir/usr/bin"
  ln -s /opt/obsidian/Obsidian.AppImage "$destdir/usr/bin/obsidian"
}
