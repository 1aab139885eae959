#pragma once

#include <optional>
#include <string_view>

// The source archives of R packages, which CRAN and Bioconductor name alike.
namespace upstream {

// The package P of an archive "P_V.tar.gz", V the version variable and P
// "[A-Za-z][A-Za-z0-9.]*"; nullopt for any other file name.
std::optional<std::string_view> RPackageOf(std::string_view fileName);

}  // namespace upstream
