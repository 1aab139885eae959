_name=foo-bar
version=1.2.3
# sources=("https://github.com/o/old/archive/v${version}.tar.gz")
sources=("https://files.pythonhosted.org/packages/source/f/${_name}/${_name}-${version}.tar.gz"
         "https://github.com/o/foo-bar/archive/v${version}.tar.gz")
_gl=https://GitLab.gnome.org/GNOME/tweaks/-/archive
extra=("$_gl/v$version/tweaks-$version.tar.gz" https://static.crates.io/crates/c/c-${version}.crate)
npm=(https://registry.npmjs.org/@scope/pkg/-/pkg-$version.tgz https://crates.io/api/v1/crates/r/$version/download)
