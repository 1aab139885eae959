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

TEST(RegistryTest, APIAddressesAndLabels) {
  const std::pair<const RegistryKind*, std::string> cases[] = {
      {&upstream::kPyPI, "https://pypi.org/pypi/foo-bar/json"},
      {&upstream::kGitLab,
       "https://gitlab.gnome.org/api/v4/projects/GNOME%2Fsub%2Fn/repository/tags?per_page=100"},
      {&upstream::kCrates, "https://crates.io/api/v1/crates/asahi-bless"},
      {&upstream::kNpm, "https://registry.npmjs.org/@scope/pkg/latest"},
  };
  const std::string projects[] = {"foo-bar", "gitlab.gnome.org/GNOME/sub/n", "asahi-bless",
                                  "@scope/pkg"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].first->apiAddress(projects[i]), cases[i].second);
  }
  EXPECT_EQ(upstream::UpstreamLabel(upstream::kGitLab, "gitlab.com/o/n"), "gitlab:gitlab.com/o/n");
  EXPECT_EQ(upstream::UpstreamLabel(upstream::kNpm, "@s/p"), "npm:@s/p");
  for (const RegistryKind* kind : upstream::RegistryKinds()) {
    EXPECT_EQ(upstream::RegistryKindOf(kind->type), kind);
  }
  EXPECT_EQ(upstream::RegistryKindOf("github_release"), nullptr);
  EXPECT_EQ(upstream::RegistryKindOf(""), nullptr);
}

}  // namespace
