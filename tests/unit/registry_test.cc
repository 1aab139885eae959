#include "internal/upstream/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using upstream::MatchRegistry;
using upstream::RegistryKind;

// An address and what it names: the kind's type ("" for none), the project
// and the tag prefix.
struct Case {
  std::string address;
  std::string type;
  std::string project = "";
  std::string prefix = "";
};

void ExpectMatches(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const std::optional<upstream::RegistryMatch> m = MatchRegistry(c.address);
    if (c.type.empty()) {
      EXPECT_FALSE(m.has_value()) << m->kind->type;
      continue;
    }
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind->type, c.type);
    EXPECT_EQ(m->project.project, c.project);
    EXPECT_EQ(m->project.tagPrefix, c.prefix);
  }
}

TEST(RegistryTest, PyPISourceArchives) {
  const std::string pypi = "pypi_release";
  ExpectMatches({
      {"https://files.pythonhosted.org/packages/source/f/foo/foo-${version}.tar.gz", pypi, "foo"},
      {"https://pypi.io/packages/source/f/foo-bar/foo_bar-$version.zip", pypi, "foo-bar"},
      {"https://pypi.org/packages/source/F/Foo/Foo-${version}.tar.gz", pypi, "Foo"},
      {"https://pypi.python.org/packages/source/f/foo/foo-${version}.tar.gz", pypi, "foo"},
      {"https://Files.PythonHosted.ORG/packages/source/f/foo/foo-${version}.tar.gz", pypi, "foo"},
      // The hashed addresses of single files name no project.
      {"https://files.pythonhosted.org/packages/ab/cd/0123456789/foo-${version}.tar.gz", ""},
      {"https://files.pythonhosted.org/packages/source/f/foo-${version}.tar.gz", ""},
      {"https://files.pythonhosted.org/packages/source/f/foo/x/foo-${version}.tar.gz", ""},
      {"https://files.pythonhosted.org/packages/source//foo/foo-${version}.tar.gz", ""},
      {"https://files.pythonhosted.org/packages/source/f/foo/", ""},
      {"https://files.pythonhosted.org/packages/Source/f/foo/foo-${version}.tar.gz", ""},
      {"https://files.pythonhosted.org/packages/source/f/foo${version}/foo.tar.gz", ""},
      {"https://mirror.example.org/packages/source/f/foo/foo-${version}.tar.gz", ""},
      {"http://files.pythonhosted.org/packages/source/f/foo/foo-${version}.tar.gz", ""},
  });
}

TEST(RegistryTest, GitLabTagArchives) {
  const std::string gl = "gitlab_release";
  ExpectMatches({
      {"https://gitlab.gnome.org/GNOME/gnome-tweaks/-/archive/${version}/gnome-tweaks-${version}"
       ".tar.gz",
       gl, "gitlab.gnome.org/GNOME/gnome-tweaks", ""},
      {"https://gitlab.com/o/n/-/archive/v$version/n-v$version.tar.bz2", gl, "gitlab.com/o/n", "v"},
      {"https://GitLab.com/group/sub/n/-/archive/release-${version}/n.tar.gz", gl,
       "GitLab.com/group/sub/n", "release-"},
      {"https://git.example.org:8443/o/n/-/archive/n-${version}-src/x.zip", gl,
       "git.example.org:8443/o/n", "n-"},
      // The tag must carry the version; the project must not.
      {"https://gitlab.com/o/n/-/archive/main/n-${version}.tar.gz", ""},
      {"https://gitlab.com/o/n${version}/-/archive/v${version}/n.tar.gz", ""},
      {"https://gitlab.com/n/-/archive/v${version}/n.tar.gz", ""},  // one segment
      {"https://gitlab.com/o/n/-/archive/v${version}", ""},
      {"https://gitlab.com/o/n/-/archive/v${version}/n/x.tar.gz", ""},
      {"https://gitlab.com/o/n/archive/v${version}/n.tar.gz", ""},
      {"https://gitlab.com/o//n/-/archive/v${version}/n.tar.gz", ""},
      {"https://github.com/o/n/-/archive/v${version}/n.tar.gz", ""},
      {"https://GITHUB.com/o/n/-/archive/v${version}/n.tar.gz", ""},
      // The host is a host name, and a port.
      {"https://git${version}.org/o/n/-/archive/v${version}/n.tar.gz", ""},
      {"https://user:token@gitlab.com/o/n/-/archive/v${version}/n.tar.gz", ""},
      {"https://gitlab.com:/o/n/-/archive/v${version}/n.tar.gz", ""},
      {"https://gitlab.com?x/o/n/-/archive/v${version}/n.tar.gz", ""},
      {"https:///o/n/-/archive/v${version}/n.tar.gz", ""},
  });
}

TEST(RegistryTest, CratesAndNpmTarballs) {
  const std::string crates = "crates_release", npm = "npm_release";
  ExpectMatches({
      {"https://static.crates.io/crates/asahi-bless/asahi-bless-${version}.crate", crates,
       "asahi-bless"},
      {"https://crates.io/api/v1/crates/ripgrep/${version}/download", crates, "ripgrep"},
      {"https://Crates.IO/api/v1/crates/ripgrep/$version/download", crates, "ripgrep"},
      {"https://static.crates.io/crates/x${version}/x.crate", ""},
      {"https://static.crates.io/crates/x/y/x-${version}.crate", ""},
      {"https://crates.io/api/v1/crates/ripgrep/${version}", ""},
      {"https://crates.io/api/v2/crates/ripgrep/${version}/download", ""},
      {"https://static.crates.io/api/v1/crates/ripgrep/${version}/download", ""},
      {"https://registry.npmjs.org/left-pad/-/left-pad-${version}.tgz", npm, "left-pad"},
      {"https://registry.npmjs.org/@scope/pkg/-/pkg-${version}.tgz", npm, "@scope/pkg"},
      {"https://REGISTRY.npmjs.org/yarn/-/yarn-$version.tgz", npm, "yarn"},
      {"https://registry.npmjs.org/scope/pkg/-/pkg-${version}.tgz", ""},
      {"https://registry.npmjs.org/@scope/-/pkg-${version}.tgz", ""},
      {"https://registry.npmjs.org/@/pkg/-/pkg-${version}.tgz", ""},
      {"https://registry.npmjs.org/@scope/@pkg/-/pkg-${version}.tgz", ""},
      {"https://registry.npmjs.org/pkg${version}/-/pkg.tgz", ""},
      {"https://registry.npmjs.org/pkg/-/", ""},
      {"https://registry.yarnpkg.com/pkg/-/pkg-${version}.tgz", ""},
  });
}

TEST(RegistryTest, RPackageArchives) {
  const std::string cran = "cran_release", bioc = "bioc_release";
  const std::string bioconductor = "https://bioconductor.org/packages/";
  ExpectMatches({
      {"https://cran.r-project.org/src/contrib/XML_${version}.tar.gz", cran, "XML"},
      {"https://CLOUD.r-project.org/src/contrib/data.table_$version.tar.gz", cran, "data.table"},
      {bioconductor + "release/bioc/src/contrib/a4_${version}.tar.gz", bioc, "a4"},
      {"https://Bioconductor.org/packages/release/bioc/src/contrib/BiocGenerics_${version}.tar.gz",
       bioc, "BiocGenerics"},
      // Archived and pinned releases do not move on; the package is a name.
      {"https://cran.r-project.org/src/contrib/Archive/XML/XML_${version}.tar.gz", ""},
      {bioconductor + "3.18/bioc/src/contrib/a4_${version}.tar.gz", ""},
      {bioconductor + "release/data/annotation/src/contrib/a4_${version}.tar.gz", ""},
      {"https://cran.r-project.org/src/contrib/2x_${version}.tar.gz", ""},
      {"https://cran.r-project.org/src/contrib/x-y_${version}.tar.gz", ""},
      {"https://cran.r-project.org/src/contrib/_${version}.tar.gz", ""},
      {"https://cran.r-project.org/src/contrib/XML-${version}.tar.gz", ""},
      {"https://cran.r-project.org/src/contrib/XML_${version}.zip", ""},
      {"https://cran.r-project.org/src/contrib/XML_1.${version}.tar.gz", ""},
      {"https://cran.r-project.org/src/contrib/XML_${version}-1.tar.gz", ""},
      {"https://cran.example.org/src/contrib/XML_${version}.tar.gz", ""},
  });
}

TEST(RegistryTest, GemsAndPerlDistributions) {
  const std::string gem = "gem_release", cpan = "cpan_release";
  ExpectMatches({
      {"https://rubygems.org/downloads/rake-${version}.gem", gem, "rake"},
      {"https://RubyGems.org/gems/net-ssh_x.2-$version.gem", gem, "net-ssh_x.2"},
      {"https://rubygems.org/downloads/rake-${version}.tar.gz", ""},
      {"https://rubygems.org/downloads/rake${version}.gem", ""},
      {"https://rubygems.org/downloads/-${version}.gem", ""},
      {"https://rubygems.org/api/rake-${version}.gem", ""},
      {"https://rubygems.org/downloads/x/rake-${version}.gem", ""},
      {"https://rubygems.org/downloads/ra+ke-${version}.gem", ""},
      {"https://cpan.metacpan.org/authors/id/E/ET/ETHER/Moose-${version}.tar.gz", cpan, "Moose"},
      {"https://www.cpan.org/authors/id/T/TO/TODDR/XML-Parser-$version.tgz", cpan, "XML-Parser"},
      {"https://CPAN.org/authors/id/M/MS/MSCHILLI/Log_Log4perl+-${version}.tar.bz2", cpan,
       "Log_Log4perl+"},
      {"https://cpan.org/authors/id/A/AB/ABC/D-${version}.zip", cpan, "D"},
      {"https://cpan.metacpan.org/authors/id/E/ET/ETHER/Moose-${version}.tar.xz", ""},
      {"https://cpan.metacpan.org/authors/id/E/EX/ETHER/Moose-${version}.tar.gz", ""},
      {"https://cpan.metacpan.org/authors/id/ET/ET/ETHER/Moose-${version}.tar.gz", ""},
      {"https://cpan.metacpan.org/authors/id/E/ET/ETHER/x/Moose-${version}.tar.gz", ""},
      {"https://cpan.metacpan.org/authors/id/E/ET/ETHER/Moo.se-${version}.tar.gz", ""},
      {"https://backpan.perl.org/authors/id/E/ET/ETHER/Moose-${version}.tar.gz", ""},
  });
}

TEST(RegistryTest, HackagePackagesAndGiteaTags) {
  const std::string hackage = "hackage_release", gitea = "gitea_release";
  const std::string h = "https://hackage.haskell.org/";
  ExpectMatches({
      {h + "package/aeson-${version}/aeson-${version}.tar.gz", hackage, "aeson"},
      {h + "packages/archive/hs-x11/$version/hs-x11-${version}.tar.gz", hackage, "hs-x11"},
      // The package is the same at both places.
      {h + "package/aeson-${version}/aeson2-${version}.tar.gz", ""},
      {h + "packages/archive/aeson/${version}/json-${version}.tar.gz", ""},
      {h + "package/aeson-${version}/aeson-${version}.tar.bz2", ""},
      {h + "package/ae_son-${version}/ae_son-${version}.tar.gz", ""},
      {h + "packages/archive/aeson/v${version}/aeson-${version}.tar.gz", ""},
      {h + "package/aeson/aeson-${version}.tar.gz", ""},
      {"https://codeberg.org/dnkl/foot/archive/${version}.tar.gz", gitea, "codeberg.org/dnkl/foot",
       ""},
      {"https://Codeberg.org/o/n/archive/v$version.zip", gitea, "Codeberg.org/o/n", "v"},
      {"https://gitea.com/o/n/archive/n-${version}.tar.gz", gitea, "gitea.com/o/n", "n-"},
      {"https://codeberg.org/o/n/archive/v${version}-src.tar.gz", ""},
      {"https://codeberg.org/o/n/archive/v${version}.tar.bz2", ""},
      {"https://codeberg.org/o/n${version}/archive/v${version}.tar.gz", ""},
      {"https://codeberg.org/g/o/n/archive/v${version}.tar.gz", ""},
      {"https://codeberg.org/o/n/releases/download/v${version}/n.tar.gz", ""},
      {"https://try.gitea.io/o/n/archive/v${version}.tar.gz", ""},
  });
}

TEST(RegistryTest, APIAddressesAndLabels) {
  const struct {
    const RegistryKind* kind;
    std::string project, api;
  } cases[] = {
      {&upstream::kPyPI, "foo-bar", "https://pypi.org/pypi/foo-bar/json"},
      {&upstream::kGitLab, "gitlab.gnome.org/GNOME/sub/n",
       "https://gitlab.gnome.org/api/v4/projects/GNOME%2Fsub%2Fn/repository/tags?per_page=100"},
      {&upstream::kCrates, "asahi-bless", "https://crates.io/api/v1/crates/asahi-bless"},
      {&upstream::kNpm, "@scope/pkg", "https://registry.npmjs.org/@scope/pkg/latest"},
      {&upstream::kCRAN, "data.table", "https://cran.r-universe.dev/api/packages/data.table"},
      {&upstream::kBioconductor, "a4", "https://bioc.r-universe.dev/api/packages/a4"},
      {&upstream::kRubyGems, "net-ssh", "https://rubygems.org/api/v1/gems/net-ssh.json"},
      {&upstream::kCPAN, "XML-Parser", "https://fastapi.metacpan.org/v1/release/XML-Parser"},
      {&upstream::kHackage, "aeson", "https://hackage.haskell.org/package/aeson/preferred.json"},
      {&upstream::kGitea, "codeberg.org/dnkl/foot",
       "https://codeberg.org/api/v1/repos/dnkl/foot/tags?limit=50"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.kind->apiAddress(c.project), c.api);
  EXPECT_EQ(upstream::UpstreamLabel(upstream::kCPAN, "Moose"), "cpan:Moose");
  EXPECT_EQ(upstream::UpstreamLabel(upstream::kGitea, "gitea.com/o/n"), "gitea:gitea.com/o/n");
  EXPECT_EQ(upstream::UpstreamLabel(upstream::kGitLab, "gitlab.com/o/n"), "gitlab:gitlab.com/o/n");
  EXPECT_EQ(upstream::UpstreamLabel(upstream::kNpm, "@s/p"), "npm:@s/p");
  for (const RegistryKind* kind : upstream::RegistryKinds()) {
    EXPECT_EQ(upstream::RegistryKindOf(kind->type), kind);
  }
  EXPECT_EQ(upstream::RegistryKindOf("github_release"), nullptr);
  EXPECT_EQ(upstream::RegistryKindOf(""), nullptr);
}

}  // namespace
