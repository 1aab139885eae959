/*
 * Checks plugin rendering from a package's data to the finished script, and the parsing of the
 * template text behind it. The fixture makes one generator per test, and its prepared template
 * turns hand-filled data into text. One test compares whole scripts with golden files, another
 * renders the same data with plain and awkward values to see that the line structure holds. The
 * last needs no generator: it feeds malformed template text to the parser and compares the error
 * messages.
 */
#include "internal/plugin/plugin_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "internal/config/config.h"
#include "internal/plugin/generator.h"
#include "internal/plugin/writer.h"
#include "tests/support/temp_dir.h"

namespace {

using classify::DetectedPackage;
using plugin::PluginTemplate;

// The whole plugin for the three shapes a generated plugin takes, kept as
// files in testdata/ so that they read as plugins.
std::string Golden(const std::string& name) {
  return testing_support::ReadFileOrEmpty(std::string(SOURCE_DIR) + "/tests/unit/testdata/" + name);
}

// Members are destroyed in reverse order, so the generator goes before the configuration and the
// directory it was made from.
class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.Mkdir("plugins");
    auto gen = plugin::NewPluginGenerator(cfg_, tmp_ / "plugins");
    // A fatal failure in SetUp keeps the test body from running, so Render can dereference gen_
    // without checking it.
    ASSERT_TRUE(gen.has_value()) << gen.error().message;
    gen_.emplace(std::move(*gen));
  }

  std::string Render(const PluginTemplate& data) {
    return plugin::RenderPlugin(gen_->pluginTemplate(), data);
  }

  testing_support::TempDir tmp_;
  config::Config cfg_;
  std::optional<plugin::PluginGenerator> gen_;
};

// Starts as a GitHub release; the cases for other registries pass an empty repo and overwrite
// PackageType.
DetectedPackage Package(std::string name, std::string repo) {
  DetectedPackage p;
  p.Name = std::move(name);
  p.GitHubRepo = std::move(repo);
  p.PackageType = "github_release";
  return p;
}

TEST_F(GeneratorTest, WritesTheWholeScriptForEachShape) {
  // The tag is the version as it is: the recipe's address has no prefix.
  DetectedPackage ripgrep = Package("ripgrep", "BurntSushi/ripgrep");
  ripgrep.DownloadAddress =
      "https://github.com/BurntSushi/ripgrep/archive/${version}/ripgrep-${version}.tar.gz";
  ripgrep.URLTemplate =
      "https://github.com/BurntSushi/ripgrep/archive/{version}/ripgrep-{version}.tar.gz";
  DetectedPackage helix = Package("helix-bin", "helix-editor/helix");
  helix.AssetPattern = ".*linux.*\\.(tar\\.gz|tar\\.xz|zip|AppImage)$";
  DetectedPackage md4c = Package("md4c", "mity/md4c");
  // {tag} stands for the whole tag and {version} for what is left without VersionPrefix: tag
  // "release-0.5" gives "release-0.5" and "0.5".
  md4c.URLTemplate = "https://github.com/{repo}/archive/{tag}.tar.gz";
  md4c.VersionPrefix = "release-";

  // Two registries: a PyPI archive checked against the release's files, and
  // GitLab tags with a prefix.
  DetectedPackage rich = Package("python-rich", "");
  rich.PackageType = "pypi_release";
  rich.UpstreamProject = "rich";
  rich.URLTemplate = "https://files.pythonhosted.org/packages/source/r/rich/rich-{version}.tar.gz";
  DetectedPackage libei = Package("libei", "");
  libei.PackageType = "gitlab_release";
  libei.UpstreamProject = "gitlab.freedesktop.org/libinput/libei";
  // The "v" is written out before {version} because the prefix is taken off first: version 1.2
  // gives "archive/v1.2/libei-1.2.tar.gz".
  libei.URLTemplate =
      "https://gitlab.freedesktop.org/libinput/libei/-/archive/v{version}/libei-{version}.tar.gz";
  libei.VersionPrefix = "v";

  const std::vector<std::pair<DetectedPackage, std::string>> cases = {
      {ripgrep, Golden("ripgrep.star")},
      {helix, Golden("helix-bin.star")},
      {md4c, Golden("md4c.star")},
      {rich, Golden("python-rich.star")},
      {libei, Golden("libei.star")}};
  for (const auto& [pkg, want] : cases) {
    EXPECT_EQ(Render(plugin::PluginTemplateFor("vyr-repo", pkg)), want) << pkg.Name;
  }
}

// Whatever a value holds, it cannot add a line or end the literal it stands in.
TEST_F(GeneratorTest, HostileValuesStayInsideTheirLiteralsAndComments) {
  // The fields set here stay non-empty in the hostile copy, so template conditions that ask
  // whether a field is set choose the same lines in both renderings, which makes their line counts
  // comparable.
  PluginTemplate plain;
  plain.PackageName = "name";
  plain.FunctionName = "name";
  plain.Repository = "repo";
  plain.GitHubRepo = "o/n";
  plain.VersionPrefix = "pre";
  plain.URLTemplate = "https://h/{tag}";
  plain.URLPattern = "https://h/x";
  plain.Schedule = "каждый день";
  // This is code rather than text inside a literal or comment, so the hostile copy keeps it
  // unchanged.
  plain.ScheduleCalls = "run_every.day(check_name)";

  PluginTemplate hostile = plain;
  hostile.PackageName = "n\"\n\\";
  hostile.FunctionName = "n\"\n\\";
  hostile.Repository = "r\r\"";
  hostile.GitHubRepo = "o/n\")\nx";
  // Five characters: p, a single quote, a newline, a double quote and a backslash. The expected
  // slice is therefore [5:], counted on the raw value and not on its longer escaped spelling.
  hostile.VersionPrefix = "p'\n\"\\";
  hostile.URLTemplate = "https://h/\"{tag}\\";
  hostile.URLPattern = "https://h/\"\n";
  hostile.Schedule = "день\nrun_every.hour(check_name)";

  const std::string a = Render(plain);
  const std::string b = Render(hostile);
  EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), std::count(b.begin(), b.end(), '\n'));
  // Escaping depends on the place. In a comment only line breaks are escaped, while quotes and
  // backslashes stay bare; in a double-quoted literal those two are escaped as well, but a single
  // quote is not. In the function name each of the three unusable characters becomes an
  // underscore, giving check_n___.
  for (const char* line : {
           "# Repository: r\\r\"\n",
           "# Auto-generated plugin for n\"\\n\\\n",
           "REPO = \"r\\r\\\"\"\n",
           "def check_n___():\n",
           "    \"\"\"Проверка обновлений для n\\\"\\n\\\\ с автоматическим обновлением "
           "checksums\"\"\"\n",
           "    package_name = \"n\\\"\\n\\\\\"\n",
           "    api_url = \"https://api.github.com/repos/o/n\\\")\\nx/releases/latest\"\n",
           "        tags_url = \"https://api.github.com/repos/o/n\\\")\\nx/tags?per_page=100\"\n",
           "            version = name[5:] if name.startswith(\"p'\\n\\\"\\\\\") else name\n",
           "    # Версия из тега (убираем 'p'\\n\"\\' если есть)\n",
           "    new_version = tag_name[5:] if tag_name.startswith(\"p'\\n\\\"\\\\\") else "
           "tag_name\n",
           "        download_url = \"https://h/\\\"{tag}\\\\\".replace(\"{tag}\", tag_name)"
           ".replace(\"{version}\", new_version)\n",
           "            \"https://h/\\\"\\n\",\n",
           "# день\\nrun_every.hour(check_name)\n",
       }) {
    // Each expected text ends in a newline, so anything extra at the end of the rendered line
    // makes the search fail.
    EXPECT_NE(b.find(line), std::string::npos) << line;
  }
}

TEST(PreparePluginTemplate, MalformedTemplateTextFails) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\n{{if prefix}}\nb\n", "template: plugin:3: missing {{end}}"},
      {"a\n{{end}}\n", "template: plugin:2: {{end}} outside {{if}}"},
      {"{{else}}\n", "template: plugin:1: {{else}} outside {{if}}"},
      {"{{if prefix}}\n{{else}}\n{{else if url_pattern}}\n{{end}}\n",
       "template: plugin:3: {{else if url_pattern}} after {{else}}"},
      {"x {{nope}}\n", "template: plugin:1: unknown field \"nope\""},
      {"{{if nope}}\n{{end}}\n", "template: plugin:1: unknown field \"nope\""},
      {"ok\nx {{package_name\n", "template: plugin:2: unclosed {{"},
      {"x {{if prefix}} y\n", "template: plugin:1: {{if prefix}} must stand on a line of its own"},
      {"  {{end}}\n", "template: plugin:1: {{end}} must stand on a line of its own"},
  };
  for (const auto& [text, want] : cases) {
    auto tmpl = plugin::PreparePluginTemplate(text);
    ASSERT_FALSE(tmpl.has_value()) << text;
    EXPECT_EQ(tmpl.error().message, "failed to parse template: " + want);
  }
}

}  // namespace
