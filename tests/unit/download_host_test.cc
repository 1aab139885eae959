#include "internal/recipe/download_host.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/recipe/recipe.h"

namespace {

// The host as the full reader asked for it gives it.
std::string HostOf(const std::string& recipe) {
  return recipe::ParseRecipe("p", recipe, recipe::Reader::kFullAndHost).DownloadHost;
}

TEST(DownloadHostTest, TheHostOfTheFirstAddress) {
  const struct {
    const char* what;
    std::string recipe, host;
  } cases[] = {
      {"none", "version=1\nsource=(p-$version.tar.gz fix.patch)\n", ""},
      {"ftp", "source=(\"ftp://ftp.gnu.org/gnu/bc/bc-$version.tar.gz\")\n", "ftp.gnu.org"},
      {"plain http, in small letters, the port kept",
       "source=(http://Mirror.Example.ORG:8080/x.tgz)\n", "mirror.example.org:8080"},
      {"a git clone", "source=('git+https://invent.kde.org/o/n.git#tag=v1')\n",
       "git+invent.kde.org"},
      {"ends at a quote, a parenthesis or white space",
       "a=\"https://a.org\" b\nsource=(https://b.org)\n", "a.org"},
      {"through a variable",
       "_mirror=https://download.KDE.org/stable\nsource=(\"$_mirror/n-$version.tar.xz\")\n",
       "download.kde.org"},
      {"a variable not filled in stays as written",
       "source=(\"https://${_Mirror}/n.tar.gz\" https://b.org)\n", "${_Mirror}"},
      {"not from a comment", "# https://old.org/x\n  #ftp://old.org\nsource=(https://new.org)\n",
       "new.org"},
      {"the first line wins", "url=https://first.org\nsource=(ftp://second.org/x)\n", "first.org"},
      {"leftmost on its line", "x ftp://b.org https://a.org\n", "b.org"},
      {"a scheme alone names no host", "source=(https:// https:/x.org http://)\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HostOf(c.recipe), c.host) << c.what;
  // The ordinary full reader does not look.
  EXPECT_EQ(
      recipe::ParseRecipe("p", "source=(ftp://a.org/x)\n", recipe::Reader::kFull).DownloadHost, "");
}

}  // namespace
