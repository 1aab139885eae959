pkgname=python-rich
version=13.7.1
_name=${pkgname:7}
_u=h€llo
_cut=${_name:1:-1}
url="https://github.com/Textualize/${_name}"
sources=("https://files.pythonhosted.org/packages/source/${_name::1}/${_name}/${_name}-${version}.tar.gz"
  "https://github.com/${pkgname: -4}/${_name:(-4):2}${_u:1:1}/archive/v${version}.tar.gz"
  "https://github.com/o/${_cut:3:-3}/${pkgname:20}${_u:1:-9}/${url:8:10}/v${version}.tar.gz")
depends=("${pkgname:-x}" "${pkgname:=x}" "${pkgname:+x}" "${pkgname:?x}" "${pkgname:}" "${pkgname:01}" "${pkgname: +1}" "${pkgname:1:$x}")
