v=abcÿþ
x=ab
_g=${_g:0:-7}x
sources=("https://github.com/o/${v:3:1}${v: -1}/${_g}${_g:1}/v$version" "https://github.com/${v:18446744073709551617:9223372036854775807}/n/v$version"
  "https://github.com/o/n${x:1:-2}/v$version")
homepage="https://github.com/o/${_g:2:1}"
