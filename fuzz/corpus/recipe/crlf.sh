version=1.2.3
sources=("https://github.com/a/b/archive/v1.2.3.tar.gz")
desc=CR LF endings
