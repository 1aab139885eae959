pkgname=python-akira-git
version=0.1.2
url="https://github.com/akiraux/${pkgname^}"
homepage="https://github.com/${pkgname%%-*}/$pkgname"
_pkgname=${pkgname#python-}
_last=${pkgname##*-}
_base=${_pkgname%-git}
_tool=tera-cli # the upstream's name
_archive="${pkgname#*-}-${version}"
sources=("https://github.com/foo/${pkgname/js-/-}/archive/v${version}.tar.gz"
  "https://github.com/o/${_tool//-/_}/releases/download/v$version/${_archive^^}.zip"
  "https://github.com/o/${_base/#a/A}${_last/%t/T}/${pkgname,,}/${url,}/${_base//[!a-z]/}")
depends=("${pkgname:-x}" "${#pkgname}" "${pkgname/[/x}" "${pkgname#[[:alpha:]]}" "${p/a/&\&}")
