// Loads generated plugins in a real Starlark interpreter (the harness built
// from go.starlark.net) with stand-ins for the updater service, and checks
// what they do with each kind of recipe and release.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/classify/classifier.h"
#include "internal/classify/manual_reason.h"
#include "internal/config/config.h"
#include "internal/plugin/generator.h"
#include "internal/plugin/plugin_template.h"
#include "internal/plugin/writer.h"
#include "internal/recipe/recipe.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

namespace {

using classify::DetectedPackage;
using json = nlohmann::json;
using testing_support::TempDir;

const std::vector<std::string> kSameVersionCalls = {
    "updater.pull", "updater.get_package_file", "regex.find", "http.get", "regex.find", "log.info"};

// Sets what the hand-made packages share and leaves the rest at its defaults. A caller chooses the
// download path by what it adds: a URLTemplate builds the address from the tag, an AssetPattern
// searches the release's assets, and neither takes the first asset.
DetectedPackage Package(std::string name, std::string repo) {
  DetectedPackage p;
  p.Name = std::move(name);
  p.GitHubRepo = std::move(repo);
  p.PackageType = "github_release";
  return p;
}

// The default source archive template of ordinary packages.
DetectedPackage Foo() {
  DetectedPackage p = Package("foo", "o/foo");
  p.URLTemplate = "https://github.com/{repo}/archive/{tag}.tar.gz";
  return p;
}

// The package name and the repository name differ, so a test notices when messages use one where
// the other belongs: requests go to o/foo, while logs and pushes say foo-bin.
DetectedPackage FooBin() {
  DetectedPackage p = Package("foo-bin", "o/foo");
  p.AssetPattern = ".*linux.*\\.(tar\\.gz|tar\\.xz|zip|AppImage)$";
  return p;
}

// The prefix replaces the rule that drops a leading "v". It is cut from the version but stays in
// the address: tag release-1.10.0 gives version 1.10.0 and archive/release-1.10.0.tar.gz.
DetectedPackage Md4c() {
  DetectedPackage p = Package("md4c", "mity/md4c");
  p.URLTemplate = "https://github.com/{repo}/archive/{tag}.tar.gz";
  p.VersionPrefix = "release-";
  return p;
}

// Has both a pattern and a template, and the template decides: the tests give this package
// releases without assets and still expect an update. Its template uses {tag} and {version} side
// by side, which differ by the leading "v".
DetectedPackage Telegram() {
  DetectedPackage p = Package("telegram-desktop-bin", "telegramdesktop/tdesktop");
  p.AssetPattern = "tsetup\\..*\\.tar\\.xz";
  p.URLTemplate =
      "https://github.com/telegramdesktop/tdesktop/releases/download/{tag}/tsetup.{version}.tar.xz";
  return p;
}

// Neither a template nor an asset pattern: the first asset is taken.
DetectedPackage Plain() { return Package("plain", "o/plain"); }

// nlohmann::json makes an object of a braced list when each element is itself a two-element list
// that starts with a string, and an array otherwise. The helpers and expectations here rest on
// that rule, so an added or dropped pair of braces changes the JSON type.
json Asset(const std::string& name, const std::string& url) {
  return {{"name", name}, {"browser_download_url", url}};
}

// By default the assets key is present with an empty array. That is a different case from a
// release without the key, which FailedStepsLogAndChangeNothing spells out by hand.
json Release(const std::string& tag, json assets = json::array()) {
  return {{"tag_name", tag}, {"assets", std::move(assets)}};
}

json Scenario(const std::string& recipe, json release) {
  return {{"recipe", recipe}, {"release", std::move(release)}, {"checksum", "c0ffee"}};
}

// Reduces the recorded calls to their names, in the order they were made, so that a whole run can
// be compared with one list.
std::vector<std::string> Fns(const json& result) {
  std::vector<std::string> fns;
  for (const json& c : result["calls"]) fns.push_back(c["fn"]);
  return fns;
}

// Returns the argument array of each call of one function, in call order. An empty result
// therefore proves that the function was not called at all, which is how tests show that nothing
// was pushed.
std::vector<json> CallsOf(const json& result, const std::string& fn) {
  std::vector<json> out;
  for (const json& c : result["calls"]) {
    if (c["fn"] == fn) out.push_back(c["args"]);
  }
  return out;
}

// The arguments of the i-th call of `fn`, null when there was none.
json Call(const json& result, const std::string& fn, size_t i = 0) {
  std::vector<json> calls = CallsOf(result, fn);
  // Answering null instead of indexing past the end lets a comparison with the expected arguments
  // fail as an ordinary expectation when the plugin stopped early.
  return i < calls.size() ? calls[i] : json();
}

// Takes a package through the whole chain: Generate() writes its plugin into a temporary
// directory, Run() hands that file and a scenario to the harness and returns the parsed JSON.
// Tests read from it the recorded calls, the recipe as it stands afterwards and, for some, the
// docs, globals and schedule of the loaded file.
class PluginTest : public ::testing::Test {
 protected:
  // The plugin directory is made before the generator that is given its path. A fatal failure here
  // makes GoogleTest skip the test body, so tests may dereference gen_ without checking it.
  void SetUp() override {
    dir_.Mkdir("plugins");
    auto gen = plugin::NewPluginGenerator(cfg_, dir_ / "plugins");
    ASSERT_TRUE(gen.has_value()) << gen.error().message;
    gen_.emplace(std::move(*gen));
  }

  // Writes the plugin the way --generate does, in place of the one a case
  // before wrote; returns its path.
  std::string Generate(const DetectedPackage& pkg, const std::string& repo = "vyr-repo") {
    // Removing a file that is not there only returns false, so the first call for a name works
    // like the later ones. The names used in this file hold no slash, so each path stays directly
    // inside plugins/.
    std::filesystem::remove(dir_ / ("plugins/" + pkg.Name + ".star"));
    // RunGeneration reports its progress to a stream. Those messages are of no interest here and
    // go to the null device, so they do not mix with the test output.
    std::FILE* sink = std::fopen("/dev/null", "w");
    plugin::RunGeneration(*gen_, repo, {pkg}, sink);
    std::fclose(sink);
    return dir_ / ("plugins/" + pkg.Name + ".star");
  }

  // Uses EXPECT and not ASSERT, because GoogleTest's fatal assertions only compile in functions
  // that return void. The caller gets the result even after a failure here.
  json Run(const std::string& plugin, const json& scenario) {
    // The counter gives every run of a test its own scenario file, scenario-1.json and so on, so
    // an earlier input is still there while a later run goes on.
    const std::string path = dir_ / ("scenario-" + std::to_string(++runs_) + ".json");
    // Write() takes a path relative to the temporary directory, while the harness needs the full
    // one. With a directory /tmp/x of 6 characters, substr(7) turns /tmp/x/scenario-1.json into
    // scenario-1.json; this relies on path() having no trailing slash.
    dir_.Write(path.substr(dir_.path().size() + 1), scenario.dump());
    auto run = testing_support::RunProgram({STARLARK_HARNESS, plugin, path});
    EXPECT_EQ(run.status, 0) << run.err;
    // With exceptions switched off, output that is not JSON becomes a discarded value, and the
    // next expectation can show the raw text instead of the test dying in the parser.
    json result = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(result.is_discarded()) << run.out;
    // The harness reports a plugin that does not load or that fails while running inside its JSON,
    // apart from its exit status, so both keys are checked. The value() calls in the messages are
    // evaluated only when the expectation fails.
    EXPECT_FALSE(result.contains("load_error")) << result.value("load_error", "");
    EXPECT_FALSE(result.contains("run_error")) << result.value("run_error", "");
    return result;
  }

  // Writes the plugin anew on each call. Tests that put one package through many scenarios call
  // Generate() once and Run() repeatedly instead.
  json GenerateAndRun(const DetectedPackage& pkg, const json& scenario) {
    return Run(Generate(pkg), scenario);
  }

  TempDir dir_;
  config::Config cfg_;
  // Optional because the generator can only be made in SetUp(), once the directory exists. Being
  // declared after dir_ and cfg_, it is destroyed before them.
  std::optional<plugin::PluginGenerator> gen_;
  int runs_ = 0;
};

TEST_F(PluginTest, UpdatesThroughTheURLTemplate) {
  const std::string recipe =
      "version=1.0\nsources=(\"https://github.com/o/foo/archive/v1.0.tar.gz\")\n";
  json r = GenerateAndRun(Foo(), Scenario(recipe, Release("v1.1")));

  // The complete order of an update. The first regex.find reads the current version, the second
  // checks the one from the tag, and the two after the first log line belong to rewriting the
  // version line. That last number depends on the recipe: the single-quoted one in
  // FallsBackToTheTags expects one lookup there.
  EXPECT_EQ(Fns(r), (std::vector<std::string>{
                        "updater.pull", "updater.get_package_file", "regex.find", "http.get",
                        "regex.find", "log.info", "regex.find", "regex.find", "regex.replace",
                        "log.info", "checksum.calculate_sha256", "log.info",
                        "updater.update_checksums", "updater.push_changes", "log.info"}));
  EXPECT_EQ(Call(r, "http.get"), json({"https://api.github.com/repos/o/foo/releases/latest"}));
  EXPECT_EQ(Call(r, "checksum.calculate_sha256"),
            json({"https://github.com/o/foo/archive/v1.1.tar.gz"}));
  // Without a URL pattern the recipe's addresses are left alone.
  const std::string updated =
      "version=1.1\nsources=(\"https://github.com/o/foo/archive/v1.0.tar.gz\")\n";
  // The updater receives the full text of the new recipe and a list of checksums, not single
  // edits. Only the version line differs from the input here.
  EXPECT_EQ(Call(r, "updater.update_checksums"),
            json({"vyr-repo", "foo", "vyr.sh", updated, {"c0ffee"}}));
  EXPECT_EQ(Call(r, "updater.push_changes"), json({"vyr-repo", "foo: обновление до версии 1.1"}));
  EXPECT_EQ(
      CallsOf(r, "log.info"),
      (std::vector<json>{{"Обнаружено обновление foo: 1.0 -> 1.1"},
                         {"Вычисление SHA256 для https://github.com/o/foo/archive/v1.1.tar.gz"},
                         {"Новая хеш-сумма: c0ffee"},
                         {"Пакет foo успешно обновлён до версии 1.1 с новой хеш-суммой"}}));
  // The recipe the harness ends with is the very text passed to update_checksums, so comparing
  // this field in other tests covers what was saved.
  EXPECT_EQ(r["recipe"], updated);
}

TEST_F(PluginTest, FillsTagAndVersionIntoTheTelegramTemplate) {
  // Tag v4.1.2 must appear in two forms in one address: whole in the directory (v4.1.2) and
  // without its "v" in the file name (tsetup.4.1.2.tar.xz).
  json r = GenerateAndRun(Telegram(), Scenario("version='4.0'\n", Release("v4.1.2")));
  EXPECT_EQ(Call(r, "checksum.calculate_sha256"),
            json({"https://github.com/telegramdesktop/tdesktop/releases/download/v4.1.2/"
                  "tsetup.4.1.2.tar.xz"}));
  EXPECT_EQ(r["recipe"], "version='4.1.2'\n");
}

TEST_F(PluginTest, TakesTheMatchingAssetAndRewritesTheSourceLine) {
  const std::string recipe =
      "pkgname=foo-bin\nversion=\"1.0\"\n"
      "sources=(\"https://github.com/o/foo/releases/download/v1.0/foo-1.0-linux.tar.gz\")\n"
      "sha256sums=('old')\n";
  const std::string url = "https://github.com/o/foo/releases/download/v1.2/foo-1.2-linux.tar.gz";
  // The order of the assets carries the test. The first does not contain "linux" and is passed
  // over, the second matches, and the third matches too, so its address would turn up if the
  // search did not stop or took the last hit.
  json release = Release("v1.2", {Asset("foo-1.2-windows.zip", "https://example.org/win"),
                                  Asset("foo-1.2-linux.tar.gz", url),
                                  Asset("foo-1.2-linux.zip", "https://example.org/second")});
  json r = GenerateAndRun(FooBin(), Scenario(recipe, release));

  // The search stops at the first match.
  EXPECT_EQ(CallsOf(r, "regex.find").size(), 6u);
  EXPECT_EQ(Call(r, "checksum.calculate_sha256"), json({url}));
  // The address ends before the closing quote and bracket.
  EXPECT_EQ(r["recipe"],
            "pkgname=foo-bin\nversion=\"1.2\"\nsources=(\"" + url + "\")\nsha256sums=('old')\n");
}

TEST_F(PluginTest, TakesTheFirstAssetWhenThereIsNoPattern) {
  const std::string recipe =
      "version=1.0\nsources=('https://github.com/o/plain/releases/download/1.0/plain.zip')\n";
  json r = GenerateAndRun(
      Plain(),
      Scenario(recipe, Release("2.0", {Asset("a.zip", "https://a"), Asset("b.zip", "https://b")})));
  EXPECT_EQ(Call(r, "checksum.calculate_sha256"), json({"https://a"}));
  EXPECT_EQ(r["recipe"], "version=2.0\nsources=('https://a')\n");

  // No asset at all is not an error: the update goes on with an empty address.
  json empty = GenerateAndRun(Plain(), Scenario("version=1.0\n", Release("2.0")));
  EXPECT_EQ(Call(empty, "checksum.calculate_sha256"), json({""}));
  EXPECT_EQ(CallsOf(empty, "updater.push_changes").size(), 1u);
  EXPECT_TRUE(CallsOf(empty, "log.error").empty());
}

TEST_F(PluginTest, SameVersionOnlyLogs) {
  const std::string recipe = "version=1.0\n";
  // The comparison is between versions and not between tag and version: v1.0 first becomes 1.0,
  // which equals the recipe's.
  json r = GenerateAndRun(Foo(), Scenario(recipe, Release("v1.0")));
  EXPECT_EQ(Fns(r), kSameVersionCalls);
  EXPECT_EQ(Call(r, "log.info"), json({"Пакет foo уже имеет последнюю версию: 1.0"}));
  EXPECT_EQ(r["recipe"], recipe);
}

// Each case breaks one step of the chain and expects the run to end there, with the message of
// that step and the recipe untouched.
TEST_F(PluginTest, FailedStepsLogAndChangeNothing) {
  struct Case {
    const char* what;
    DetectedPackage pkg;
    std::string recipe;
    json release;
    bool httpFail;
    std::string error;
  };
  // The release value decides the case as much as the flag does: a failed request sets httpFail, a
  // null release with the flag unset is an answer without content, and an object without tag_name
  // is an answer of the wrong shape. The last two share one message.
  const std::vector<Case> cases = {
      {"no version line", Foo(), "pkgver=1.0\n", Release("v2"), false,
       "Не удалось найти текущую версию для foo"},
      // Version-like lines that are not the version line.
      {"only other version keys", Foo(), "_compat_version='0.9'\npkgversion=1\n", Release("v2"),
       false, "Не удалось найти текущую версию для foo"},
      // An asset search has no tags to fall back on (see FallsBackToTheTags).
      {"request failed", FooBin(), "version=1.0\n", nullptr, true,
       "Не удалось получить ответ от GitHub API для foo-bin"},
      {"empty answer", FooBin(), "version=1.0\n", nullptr, false,
       "Нет данных о релизе для foo-bin"},
      {"no tag_name",
       FooBin(),
       "version=1.0\n",
       {{"name", "v2"}},
       false,
       "Нет данных о релизе для foo-bin"},
      {"no matching asset", FooBin(), "version=1.0\n",
       Release("v2", {Asset("foo-2-windows.zip", "https://w")}), false,
       "Не найден подходящий asset для foo-bin"},
      {"no assets key",
       FooBin(),
       "version=1.0\n",
       {{"tag_name", "v2"}},
       false,
       "Не найден подходящий asset для foo-bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json scenario = Scenario(c.recipe, c.release);
    scenario["http_fail"] = c.httpFail;
    json r = GenerateAndRun(c.pkg, scenario);
    // Fatal, because calling back() on an empty JSON array below would be undefined behaviour.
    ASSERT_FALSE(r["calls"].empty());
    // The error has to be the last call of all, which shows that the plugin returned at that point
    // and did not go on with half the data.
    EXPECT_EQ(r["calls"].back()["fn"], "log.error");
    EXPECT_EQ(r["calls"].back()["args"], json({c.error}));
    EXPECT_TRUE(CallsOf(r, "updater.update_checksums").empty());
    EXPECT_TRUE(CallsOf(r, "updater.push_changes").empty());
    EXPECT_EQ(r["recipe"], c.recipe);
  }
}

// Without an address to learn from: a leading "v" goes, md4c's "release-"
// goes. What is left must be a plain version, or nothing changes.
TEST_F(PluginTest, DerivesTheVersionFromTheTag) {
  struct Case {
    DetectedPackage pkg;
    std::string tag;
    std::string version;  // empty: the tag gives none
  };
  // Only one prefix is cut, and only once: vv1.2 leaves v1.2, which is not plain. For md4c a bare
  // 0.5.2 passes although it lacks the prefix, but v0.5.2 fails, because the "v" rule does not
  // apply to it, and release- leaves an empty string.
  const std::vector<Case> cases = {
      {Foo(), "v1.2", "1.2"},     {Foo(), "1.2", "1.2"},  {Foo(), "vv1.2", ""},
      {Foo(), "release-1.2", ""}, {Foo(), "1.2-rc1", ""}, {Md4c(), "release-0.5.2", "0.5.2"},
      {Md4c(), "0.5.2", "0.5.2"}, {Md4c(), "v0.5.2", ""}, {Md4c(), "release-", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pkg.Name + " " + c.tag);
    // The recipe starts at 0.0.1, which none of the tags gives, so every tag that yields a version
    // leads to an update and not to the "already latest" path.
    json r = GenerateAndRun(c.pkg, Scenario("version=0.0.1\n", Release(c.tag)));
    if (c.version.empty()) {
      EXPECT_EQ(r["calls"].back()["args"],
                json({"Не удалось получить версию из тега " + c.tag + " для " + c.pkg.Name}));
      EXPECT_TRUE(CallsOf(r, "updater.push_changes").empty());
      EXPECT_EQ(r["recipe"], "version=0.0.1\n");
    } else {
      EXPECT_EQ(Call(r, "updater.push_changes"),
                json({"vyr-repo", c.pkg.Name + ": обновление до версии " + c.version}));
    }
  }
}

// A plugin that builds its download address from a template follows an
// upstream that only tags: with no release it takes the greatest version
// among the tags the API lists, read the way it reads a release tag.
TEST_F(PluginTest, FallsBackToTheTags) {
  struct Kind {
    const char* what;
    DetectedPackage pkg;
    std::string prefix;       // in front of the version in its tags
    std::string otherPrefix;  // of tags that are not its own
    std::string download;     // the address of version 1.10.0
  };
  const std::string gh = "https://github.com/";
  // Lets the reader and the classifier work out the tag prefix from a recipe's address, where the
  // other kinds set it, or leave it unset, by hand. From collectd-${version} they learn
  // "collectd-".
  const auto fromRecipe = [](const std::string& name, const std::string& address) {
    return classify::detectPackageType(
        name, recipe::ParseRecipe(name, "version=1.0\nsources=(\"" + address + "\")\n",
                                  recipe::Reader::kFull));
  };
  // A learned empty prefix is not the same as no learned prefix. For ripgrep the tag is the
  // version as it stands, so v9.9.9 does not count; for Foo the "v" rule applies, so v1.10.0 does.
  // Each otherPrefix is one that its own kind must refuse.
  const std::vector<Kind> kinds = {
      {"learned prefix",
       fromRecipe("collectd", gh + "collectd/collectd/archive/collectd-${version}.tar.gz"),
       "collectd-", "v", gh + "collectd/collectd/archive/collectd-1.10.0.tar.gz"},
      {"learned empty prefix",
       fromRecipe("ripgrep",
                  gh + "BurntSushi/ripgrep/archive/${version}/ripgrep-${version}.tar.gz"),
       "", "v", gh + "BurntSushi/ripgrep/archive/1.10.0/ripgrep-1.10.0.tar.gz"},
      {"the v rule", Foo(), "v", "release-", gh + "o/foo/archive/v1.10.0.tar.gz"},
      {"md4c", Md4c(), "release-", "v", gh + "mity/md4c/archive/release-1.10.0.tar.gz"},
      {"telegram", Telegram(), "v", "release-",
       gh + "telegramdesktop/tdesktop/releases/download/v1.10.0/tsetup.1.10.0.tar.xz"},
  };

  // kNoAnswer means the request itself failed, while kNotFound means it was answered with an
  // object that has no tag_name. Both must lead on to the tag list.
  enum class Latest { kTagged, kNoAnswer, kNotFound };
  // kNotAsked still puts a usable list into the scenario, so a plugin that asks for tags without
  // need would be given an answer and be caught by the extra request.
  enum class Tags { kNotAsked, kList, kNoVersions, kEmpty, kNotAList, kNoAnswer };
  struct Answer {
    const char* what;
    Latest latest;
    Tags tags;
    std::string error;  // followed by the package name; empty: it updates to 1.10.0
  };
  const std::string noData = "Нет данных о релизе для ";
  const std::string noAnswer = "Не удалось получить ответ от GitHub API для ";
  const json notFound = {{"message", "Not Found"}};
  // The error depends on the last request: a tag list that arrives but holds nothing usable gives
  // noData, even though the release request failed before it, and only a failed tag request gives
  // noAnswer.
  const std::vector<Answer> answers = {
      {"a release with a tag", Latest::kTagged, Tags::kNotAsked, ""},
      {"no release, a tag list", Latest::kNoAnswer, Tags::kList, ""},
      {"Not Found, a tag list", Latest::kNotFound, Tags::kList, ""},
      {"no release, no version among the tags", Latest::kNoAnswer, Tags::kNoVersions, noData},
      {"no release, an empty list", Latest::kNoAnswer, Tags::kEmpty, noData},
      {"no release, an answer that is no list", Latest::kNoAnswer, Tags::kNotAList, noData},
      {"no release, no answer for the tags", Latest::kNoAnswer, Tags::kNoAnswer, noAnswer},
  };

  // What follows once a tag is chosen, the same for a release and for a tag from the list. It
  // begins with a regex.find because the chosen tag is read once more in the way a release tag is,
  // on top of the lookups made while the list was searched.
  const std::vector<std::string> updateCalls = {"regex.find",
                                                "log.info",
                                                "regex.find",
                                                "regex.replace",
                                                "log.info",
                                                "checksum.calculate_sha256",
                                                "log.info",
                                                "updater.update_checksums",
                                                "updater.push_changes",
                                                "log.info"};
  for (const Kind& k : kinds) {
    // One plugin file serves every answer below, so the differences between the runs come from the
    // scenario alone.
    const std::string plugin = Generate(k.pkg);
    const auto tag = [&](const std::string& version) {
      return json{{"name", k.prefix + version}, {"commit", {{"sha", "5eed"}}}};
    };
    // In text order, and first, 1.9.9 would win; 1.10 and 1.10.0 are not the
    // same; 1.010.0 equals 1.10.0 but comes later. Entries without a string
    // name are passed over without a look.
    const json list = {tag("1.9.9"),
                       {{"name", "nightly"}},
                       {{"name", k.otherPrefix + "9.9.9"}},
                       tag("1.10"),
                       tag("1.10.0"),
                       tag("1.010.0"),
                       tag("1.2"),
                       {{"name", 7}},
                       "v3.0",
                       {{"commit", {{"sha", "5eed"}}}}};
    // The names as the plugin tests them, in list order. A name with the kind's prefix is tested
    // without it and any other name whole, so with prefix "v" the tag v1.9.9 becomes 1.9.9 and
    // nightly stays. The number 7, the bare string and the entry with only a commit have no place
    // here.
    const std::vector<std::string> listVersions = {
        "1.9.9", "nightly", k.otherPrefix + "9.9.9", "1.10", "1.10.0", "1.010.0", "1.2"};
    const json noVersions = {
        {{"name", "nightly"}}, {{"name", k.otherPrefix + "9.9.9"}}, {{"name", 7}}, "v3.0"};

    for (const Answer& a : answers) {
      SCOPED_TRACE(std::string(k.what) + ", " + a.what);
      json scenario =
          Scenario("version='1.0'\n", a.latest == Latest::kTagged     ? Release(k.prefix + "1.10.0")
                                      : a.latest == Latest::kNotFound ? notFound
                                                                      : json());
      // The flag fails the release request only; the tag request has its own flag, tags_fail.
      scenario["http_fail"] = a.latest == Latest::kNoAnswer;
      std::vector<std::string> looked;  // the versions tested, in order
      switch (a.tags) {
        case Tags::kNotAsked:
          scenario["tags"] = list;  // there, but not to be asked for
          break;
        case Tags::kList:
          scenario["tags"] = list;
          looked = listVersions;
          break;
        case Tags::kNoVersions:
          scenario["tags"] = noVersions;
          looked = {"nightly", k.otherPrefix + "9.9.9"};
          break;
        case Tags::kEmpty:
          scenario["tags"] = json::array();
          break;
        case Tags::kNotAList:
          scenario["tags"] = notFound;
          break;
        case Tags::kNoAnswer:
          scenario["tags_fail"] = true;
          break;
      }
      json r = Run(plugin, scenario);

      std::vector<std::string> fns = {"updater.pull", "updater.get_package_file", "regex.find",
                                      "http.get"};
      // At most one further request is made: the release first, then the tag list.
      if (a.tags != Tags::kNotAsked) fns.push_back("http.get");
      // This overload of insert adds looked.size() copies of the name, one lookup for each version
      // tested.
      fns.insert(fns.end(), looked.size(), "regex.find");
      if (a.error.empty()) {
        fns.insert(fns.end(), updateCalls.begin(), updateCalls.end());
      } else {
        fns.push_back("log.error");
      }
      EXPECT_EQ(Fns(r), fns);

      const std::string api = "https://api.github.com/repos/" + k.pkg.GitHubRepo;
      std::vector<json> gets = {{api + "/releases/latest"}};
      if (a.tags != Tags::kNotAsked) gets.push_back({api + "/tags?per_page=100"});
      EXPECT_EQ(CallsOf(r, "http.get"), gets);
      std::vector<json> finds = CallsOf(r, "regex.find");
      // finds[0] is the lookup of the current version, so the i-th tested tag is found at i + 1.
      // The second condition keeps the index in range when the plugin made fewer calls; the count
      // itself is already checked by the comparison of Fns().
      for (size_t i = 0; i < looked.size() && i + 1 < finds.size(); ++i) {
        EXPECT_EQ(finds[i + 1], json({R"(^[0-9]+(?:\.[0-9]+)*$)", looked[i]})) << i;
      }

      if (a.error.empty()) {
        EXPECT_EQ(Call(r, "checksum.calculate_sha256"), json({k.download}));
        EXPECT_EQ(Call(r, "updater.push_changes"),
                  json({"vyr-repo", k.pkg.Name + ": обновление до версии 1.10.0"}));
        // The winner is 1.10.0: parts compare as numbers, so 10 beats 9 in 1.9.9, and the longer
        // 1.10.0 beats 1.10. Of the equal pair 1.10.0 and 1.010.0 the earlier one stays, which
        // decides the text that lands in the recipe.
        EXPECT_EQ(r["recipe"], "version='1.10.0'\n");
      } else {
        EXPECT_EQ(Call(r, "log.error"), json({a.error + k.pkg.Name}));
        EXPECT_EQ(r["recipe"], "version='1.0'\n");
      }
    }
  }
}

// Tags carry no assets: a plugin that searches the assets of a release stops
// when there is none, as it always did.
TEST_F(PluginTest, AnAssetSearchDoesNotFallBack) {
  // A tag newer than the recipe's 1.0, so falling back to the list would show up as a second
  // request and an update.
  const json tags = {{{"name", "v2.0"}}};
  for (const DetectedPackage& pkg : {FooBin(), Plain()}) {
    for (const bool fails : {true, false}) {
      SCOPED_TRACE(pkg.Name + (fails ? ", no release" : ", Not Found"));
      json scenario = Scenario("version=1.0\n", {{"message", "Not Found"}});
      scenario["http_fail"] = fails;
      scenario["tags"] = tags;
      json r = GenerateAndRun(pkg, scenario);
      // Exactly one http.get, whether the request failed or was answered without a release; the
      // two cases differ only in the message.
      EXPECT_EQ(Fns(r), (std::vector<std::string>{"updater.pull", "updater.get_package_file",
                                                  "regex.find", "http.get", "log.error"}));
      EXPECT_EQ(Call(r, "log.error"), json({(fails ? "Не удалось получить ответ от GitHub API для "
                                                   : "Нет данных о релизе для ") +
                                            pkg.Name}));
    }
  }
}

// Plugins made from real recipes by the reader and the classifier: each
// follows a release tagged the way its recipe's address is, and changes
// nothing on a tag of another form.
TEST_F(PluginTest, FollowsTheTagFormOfTheRecipesOwnAddress) {
  struct Case {
    const char* what;
    std::string name;
    std::string recipe;
    std::string tag;
    std::string version;
    std::string checksummed;  // the address the plugin downloads
    std::string updated;      // the recipe afterwards
    std::string otherTag;     // a tag of another form
  };
  const std::string gh = "https://github.com/";
  const std::string fooAsset = gh + "o/foo/releases/download/v1.2/foo-1.2-linux.tar.gz";
  // In each row the prefix comes from the recipe's own address. For cli/v${version} it is "cli/v",
  // slash included: cli/v3.3.1 gives 3.3.1, while v3.3.1 lacks the prefix and is refused. Other
  // refused tags, such as 0.47.0-rc1, fail because what is left is not a plain version.
  const std::vector<Case> cases = {
      {"archive with v", "fzf",
       "version=0.46.1\nsources=(\"" + gh + "junegunn/fzf/archive/v${version}.tar.gz\")\n",
       "v0.47.0", "0.47.0", gh + "junegunn/fzf/archive/v0.47.0.tar.gz",
       "version=0.47.0\nsources=(\"" + gh + "junegunn/fzf/archive/v${version}.tar.gz\")\n",
       "0.47.0-rc1"},
      {"name prefix", "collectd",
       "version='5.12.0'\nsources=(\"" + gh +
           "collectd/collectd/archive/collectd-${version}.tar.gz\")\n",
       "collectd-5.12.1", "5.12.1", gh + "collectd/collectd/archive/collectd-5.12.1.tar.gz",
       "version='5.12.1'\nsources=(\"" + gh +
           "collectd/collectd/archive/collectd-${version}.tar.gz\")\n",
       "v5.12.1"},
      {"release path prefix", "gh",
       "version=\"3.3.0\"\nsource=(\"" + gh +
           "cli/cli/releases/download/cli/v${version}/gh.tar.gz\")\n",
       "cli/v3.3.1", "3.3.1", gh + "cli/cli/releases/download/cli/v3.3.1/gh.tar.gz",
       "version=\"3.3.1\"\nsource=(\"" + gh +
           "cli/cli/releases/download/cli/v${version}/gh.tar.gz\")\n",
       "v3.3.1"},
      {"tag is the version", "ripgrep",
       "version=14.1.0\nsources=(\"" + gh +
           "BurntSushi/ripgrep/archive/${version}/ripgrep-${version}.tar.gz\")\n",
       "14.1.1", "14.1.1", gh + "BurntSushi/ripgrep/archive/14.1.1/ripgrep-14.1.1.tar.gz",
       "version=14.1.1\nsources=(\"" + gh +
           "BurntSushi/ripgrep/archive/${version}/ripgrep-${version}.tar.gz\")\n",
       "v14.1.1"},
      {"release asset in an unquoted array", "foo-bin",
       "version=1.0\nsources=(" + gh + "o/foo/releases/download/v1.0/foo-1.0-linux.tar.gz)\n",
       "v1.2", "1.2", fooAsset, "version=1.2\nsources=(" + fooAsset + ")\n", "latest"},
      {"fixed template", "telegram-desktop-bin",
       "version=4.14.9\nsources=(\"" + gh +
           "telegramdesktop/tdesktop/releases/download/v${version}/tsetup.${version}.tar.xz\")\n",
       "v4.15.0", "4.15.0",
       gh + "telegramdesktop/tdesktop/releases/download/v4.15.0/tsetup.4.15.0.tar.xz",
       "version=4.15.0\nsources=(\"" + gh +
           "telegramdesktop/tdesktop/releases/download/v${version}/tsetup.${version}.tar.xz\")\n",
       "4.15.0-beta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The package comes from the real reader and classifier with no field set by hand, so this
    // also fails when those two stop agreeing with the generator about prefixes, templates or
    // patterns.
    const DetectedPackage pkg = classify::detectPackageType(
        c.name, recipe::ParseRecipe(c.name, c.recipe, recipe::Reader::kFull));
    const std::string plugin = Generate(pkg);
    // Every case gets the same assets, though only foo-bin selects one. The others must build
    // their address from the tag and ignore the list.
    const json assets = {Asset("foo-1.2-windows.zip", "https://example.org/win"),
                         Asset("foo-1.2-linux.tar.gz", fooAsset)};
    json r = Run(plugin, Scenario(c.recipe, Release(c.tag, assets)));
    EXPECT_EQ(Call(r, "checksum.calculate_sha256"), json({c.checksummed}));
    EXPECT_EQ(Call(r, "updater.push_changes"),
              json({"vyr-repo", c.name + ": обновление до версии " + c.version}));
    EXPECT_EQ(r["recipe"], c.updated);

    // The same plugin file runs again with the refused tag, so the refusal cannot come from a
    // different classification.
    json other = Run(plugin, Scenario(c.recipe, Release(c.otherTag, assets)));
    EXPECT_EQ(other["calls"].back()["args"],
              json({"Не удалось получить версию из тега " + c.otherTag + " для " + c.name}));
    EXPECT_TRUE(CallsOf(other, "updater.update_checksums").empty());
    EXPECT_EQ(other["recipe"], c.recipe);
  }
}

// A registry package as the scan classifies its recipe, with what its
// registry answers for a release of version `v`.
struct RegistryCase {
  const char* what;
  std::string name, recipe;
  std::string api;                          // the address the plugin asks
  // Tests also call this with text that is not a plain version, such as "2.0rc1" or "", so it must
  // place its argument in the answer unchanged apart from a tag prefix.
  std::function<json(std::string)> answer;  // for a version (or a list of tags)
  std::string download;                     // of version 2.0
  std::string service;                      // as "no answer" names it
  bool fromList = false;  // the greatest plain version of a list: no other is read
};

// The order of the files matters to callers: the wheel is entry 0 and the source archive, named by
// the second parameter, is entry 1. APyPIPluginChecksumsOnlyAFileOfTheRelease changes entry 0 by
// index.
json PyPIAnswer(const std::string& v, const std::string& file) {
  return {{"info", {{"name", "foo"}, {"version", v}}},
          {"urls",
           {{{"packagetype", "bdist_wheel"}, {"filename", "foo-" + v + "-py3-none-any.whl"}},
            {{"packagetype", "sdist"}, {"filename", file}}}}};
}

// Other tests pick rows by position: 0 is PyPI, 1 GitLab, 3 npm, 8 Hackage and 9 Gitea. A new
// registry belongs at the end. In each recipe the first "1.0" must be the value of the version
// line, since the update test replaces that occurrence to get its expected text.
std::vector<RegistryCase> RegistryCases() {
  const std::string pypi = "https://files.pythonhosted.org/packages/source/f/foo/foo-";
  return {
      {"PyPI", "python-foo", "_n=foo\nversion=1.0\nsource=(\"" + pypi + "${version}.tar.gz\")\n",
       "https://pypi.org/pypi/foo/json",
       [](std::string v) { return PyPIAnswer(v, "foo-" + v + ".tar.gz"); }, pypi + "2.0.tar.gz",
       "PyPI"},
      {"GitLab", "tweaks",
       "version='1.0'\nsource=(\"https://gitlab.gnome.org/GNOME/tweaks/-/archive/v${version}/"
       "tweaks-${version}.tar.gz\")\n",
       "https://gitlab.gnome.org/api/v4/projects/GNOME%2Ftweaks/repository/tags?per_page=100",
       [](std::string v) {
         // The tag always gets the "v" of the recipe's address, so a test asking for "v2.0"
         // produces vv2.0, and an empty version produces the bare tag v. Neither leaves a plain
         // version once the prefix is cut.
         return json::array({{{"name", "v" + v}}});
       },
       "https://gitlab.gnome.org/GNOME/tweaks/-/archive/v2.0/tweaks-2.0.tar.gz", "GitLab API",
       true},
      {"crates.io", "bless",
       "version=\"1.0\"\nsource=(\"https://static.crates.io/crates/asahi-bless/"
       "asahi-bless-$version.crate\")\n",
       "https://crates.io/api/v1/crates/asahi-bless",
       [](std::string v) {
         // The package is called bless and the crate asahi-bless, so the API address must be
         // derived from the recipe's source line and not from the package name.
         return json{{"crate", {{"name", "asahi-bless"}, {"max_stable_version", v}}}};
       },
       "https://static.crates.io/crates/asahi-bless/asahi-bless-2.0.crate", "crates.io"},
      {"npm", "nodejs-pad",
       "_npmname=@s/pad\nversion=1.0\nsource=(\"https://registry.npmjs.org/$_npmname/-/"
       "pad-$version.tgz\")\n",
       "https://registry.npmjs.org/@s/pad/latest",
       [](std::string v) {
         // The scoped name reaches the address through the recipe variable _npmname, so the reader
         // has to expand it before the registry name is known.
         return json{{"name", "@s/pad"}, {"version", v}};
       },
       "https://registry.npmjs.org/@s/pad/-/pad-2.0.tgz", "npm"},
      {"CRAN", "r-xml",
       "_pkgname=XML\nversion=1.0\nsources=(\"https://cran.r-project.org/src/contrib/"
       "${_pkgname}_${version}.tar.gz\")\n",
       "https://cran.r-universe.dev/api/packages/XML",
       [](std::string v) {
         return json{{"Package", "XML"}, {"Version", v}};
       },
       "https://cran.r-project.org/src/contrib/XML_2.0.tar.gz", "CRAN"},
      {"Bioconductor", "r-a4",
       "version=1.0\nsources=(\"https://bioconductor.org/packages/release/bioc/src/contrib/"
       "a4_${version}.tar.gz\")\n",
       "https://bioc.r-universe.dev/api/packages/a4",
       [](std::string v) {
         return json{{"Package", "a4"}, {"Version", v}};
       },
       "https://bioconductor.org/packages/release/bioc/src/contrib/a4_2.0.tar.gz", "Bioconductor"},
      {"RubyGems", "ruby-rake",
       "version=1.0\nsources=(\"https://rubygems.org/downloads/rake-${version}.gem\")\n",
       "https://rubygems.org/api/v1/gems/rake.json",
       [](std::string v) {
         return json{{"name", "rake"}, {"version", v}};
       },
       "https://rubygems.org/downloads/rake-2.0.gem", "RubyGems"},
      {"CPAN", "perl-moose",
       "version=1.0\nsources=(\"https://cpan.metacpan.org/authors/id/E/ET/ETHER/"
       "Moose-${version}.tar.gz\")\n",
       "https://fastapi.metacpan.org/v1/release/Moose",
       [](std::string v) {
         return json{{"distribution", "Moose"}, {"version", v}};
       },
       "https://cpan.metacpan.org/authors/id/E/ET/ETHER/Moose-2.0.tar.gz", "MetaCPAN"},
      {"Hackage", "haskell-aeson",
       "version=1.0\nsources=(\"https://hackage.haskell.org/package/aeson-${version}/"
       "aeson-${version}.tar.gz\")\n",
       "https://hackage.haskell.org/package/aeson/preferred.json",
       [](std::string v) {
         // Hackage answers with an object holding a list, unlike the tag servers, whose answer is
         // the list itself. The versions in it carry no prefix.
         return json{{"normal-version", {v}}};
       },
       "https://hackage.haskell.org/package/aeson-2.0/aeson-2.0.tar.gz", "Hackage", true},
      {"Gitea", "foot",
       "version=1.0\nsources=(\"https://codeberg.org/dnkl/foot/archive/v${version}.tar.gz\")\n",
       "https://codeberg.org/api/v1/repos/dnkl/foot/tags?limit=50",
       [](std::string v) {
         return json::array({{{"name", "v" + v}}});
       },
       "https://codeberg.org/dnkl/foot/archive/v2.0.tar.gz", "Gitea API", true},
  };
}

DetectedPackage FromRecipe(const std::string& name, const std::string& recipe) {
  return classify::detectPackageType(name,
                                     recipe::ParseRecipe(name, recipe, recipe::Reader::kFull));
}

// Keys the answer by the exact address, query string included. There is no release key as in
// Scenario(), since these plugins do not ask GitHub.
json Answering(const std::string& recipe, const std::string& api, json answer) {
  json scenario = {{"recipe", recipe}, {"checksum", "c0ffee"}};
  scenario["answers"][api] = std::move(answer);
  return scenario;
}

// The frame of a GitHub plugin, call for call; only the way to the version differs.
TEST_F(PluginTest, RegistryPluginsUpdateLikeGitHubOnes) {
  for (const RegistryCase& c : RegistryCases()) {
    SCOPED_TRACE(c.what);
    const DetectedPackage pkg = FromRecipe(c.name, c.recipe);
    // Stops before Generate() when the scan would not write a plugin for this recipe, and names
    // the type it was given, which is clearer than a failed run later on.
    ASSERT_TRUE(classify::VerdictOf(pkg, "vyr-repo").canGenerate) << pkg.PackageType;
    const std::string plugin = Generate(pkg);
    json r = Run(plugin, Answering(c.recipe, c.api, c.answer("2.0")));
    EXPECT_EQ(Call(r, "http.get"), json({c.api}));
    // One request has to be enough for every registry: the version, and for PyPI the file list
    // too, come from a single answer.
    EXPECT_EQ(CallsOf(r, "http.get").size(), 1u);
    EXPECT_EQ(Call(r, "checksum.calculate_sha256"), json({c.download}));
    std::string updated = c.recipe;
    // Replaces the first "1.0" in the text, the one in the version line. The address keeps its
    // variable, so nothing else in the expected recipe changes.
    updated.replace(updated.find("1.0"), 3, "2.0");
    EXPECT_EQ(r["recipe"], updated);
    EXPECT_EQ(Call(r, "updater.update_checksums"),
              json({"vyr-repo", c.name, "vyr.sh", updated, {"c0ffee"}}));
    EXPECT_EQ(Call(r, "updater.push_changes"),
              json({"vyr-repo", c.name + ": обновление до версии 2.0"}));
    EXPECT_EQ(CallsOf(r, "log.info"),
              (std::vector<json>{
                  {"Обнаружено обновление " + c.name + ": 1.0 -> 2.0"},
                  {"Вычисление SHA256 для " + c.download},
                  {"Новая хеш-сумма: c0ffee"},
                  {"Пакет " + c.name + " успешно обновлён до версии 2.0 с новой хеш-суммой"}}));
    EXPECT_TRUE(CallsOf(r, "log.error").empty());

    json same = Run(plugin, Answering(c.recipe, c.api, c.answer("1.0")));
    // Holds for the list registries too: their answer has one entry here, which costs one lookup,
    // and the version picked is not checked a second time as it is in the GitHub tag fallback.
    EXPECT_EQ(Fns(same), kSameVersionCalls);
    EXPECT_EQ(Call(same, "log.info"),
              json({"Пакет " + c.name + " уже имеет последнюю версию: 1.0"}));
  }
}

// Whatever fails, the plugin says what and changes nothing.
TEST_F(PluginTest, RegistryPluginsChangeNothingWhenInDoubt) {
  for (const RegistryCase& c : RegistryCases()) {
    SCOPED_TRACE(c.what);
    const std::string plugin = Generate(FromRecipe(c.name, c.recipe));
    const std::string noData = "Нет данных о релизе для " + c.name;
    const std::string notPlain = "Не удалось получить версию из ответа для " + c.name;
    const bool tags = c.fromList;
    // Names the address that gets no answer at all, as opposed to an answer of null, which is the
    // second scenario and has another message.
    json noAnswer = {{"recipe", c.recipe}, {"no_answer", {c.api}}};
    // The scenarios go from no answer, through JSON of the wrong shape (null, an empty object, an
    // empty array, a bare string), to the right shape with a version that is not plain. In that
    // last group a list plugin passes the entry over and ends with no data, while a plugin that
    // reads a single field names the version as the problem.
    const std::vector<std::pair<json, std::string>> scenarios = {
        {noAnswer, "Не удалось получить ответ от " + c.service + " для " + c.name},
        {Answering(c.recipe, c.api, nullptr), noData},
        {Answering(c.recipe, c.api, json::object()), noData},
        {Answering(c.recipe, c.api, json::array()), noData},
        {Answering(c.recipe, c.api, "2.0"), noData},
        {Answering(c.recipe, c.api, c.answer("2.0rc1")), tags ? noData : notPlain},
        {Answering(c.recipe, c.api, c.answer("v2.0")), tags ? noData : notPlain},
        {Answering(c.recipe, c.api, c.answer("")), tags ? noData : notPlain},
    };
    for (const auto& [scenario, error] : scenarios) {
      json r = Run(plugin, scenario);
      // Compares the whole list of errors, so a second message after the right one fails as well.
      EXPECT_EQ(CallsOf(r, "log.error"), std::vector<json>{json({error})}) << scenario.dump();
      EXPECT_TRUE(CallsOf(r, "checksum.calculate_sha256").empty());
      EXPECT_TRUE(CallsOf(r, "updater.push_changes").empty());
      EXPECT_EQ(r["recipe"], c.recipe);
    }
  }
  // A field of another type is no version either.
  const RegistryCase npm = RegistryCases()[3];
  // The number 2 is not turned into the text "2"; it counts as a missing version, which gives the
  // no-data message and not the one for a version that is not plain.
  json r = Run(Generate(FromRecipe(npm.name, npm.recipe)),
               Answering(npm.recipe, npm.api, {{"version", 2}}));
  EXPECT_EQ(CallsOf(r, "log.error"),
            std::vector<json>{json({"Нет данных о релизе для " + npm.name})});
}

// PyPI renames archives (foo-bar-1.0 became foo_bar-1.0): an address the
// release does not list gets no checksum.
TEST_F(PluginTest, APyPIPluginChecksumsOnlyAFileOfTheRelease) {
  const RegistryCase c = RegistryCases()[0];
  const std::string plugin = Generate(FromRecipe(c.name, c.recipe));
  // The plugin expects exactly foo-2.0.tar.gz. The three names differ from it in letter case, in
  // extension and in one separator, so a loose comparison would accept one of them.
  for (const std::string file : {"Foo-2.0.tar.gz", "foo-2.0.zip", "foo_2.0.tar.gz"}) {
    json r = Run(plugin, Answering(c.recipe, c.api, PyPIAnswer("2.0", file)));
    EXPECT_EQ(
        CallsOf(r, "log.error"),
        std::vector<json>{json({"Нет файла foo-2.0.tar.gz среди файлов релиза для " + c.name})});
    EXPECT_TRUE(CallsOf(r, "checksum.calculate_sha256").empty());
    EXPECT_EQ(r["recipe"], c.recipe);
  }
  // Only a source archive counts, and a release without a list of files has none.
  json wheel = PyPIAnswer("2.0", "x");
  // Gives the wheel the expected file name while the source archive is called "x". The name alone
  // must not be enough; the packagetype has to be sdist.
  wheel["urls"][0]["filename"] = "foo-2.0.tar.gz";
  json noFiles = PyPIAnswer("2.0", "x");
  noFiles.erase("urls");
  for (const json& answer : {wheel, noFiles}) {
    json r = Run(plugin, Answering(c.recipe, c.api, answer));
    EXPECT_EQ(CallsOf(r, "log.error").size(), 1u);
    EXPECT_TRUE(CallsOf(r, "updater.push_changes").empty());
  }
}

// The greatest plain version among the tags with the recipe's prefix, the
// numbers compared as integers, whatever order the server lists them in.
TEST_F(PluginTest, TagListPluginsTakeTheGreatestTagWithTheirPrefix) {
  // Bigger numbers stand here in forms that must not count: 2.5 has no prefix, vv3.0 leaves v3.0,
  // V4.0 has a capital letter and "v8.0" is not an object. Of the rest 1.10.0 beats 1.9.9 because
  // 10 is greater than 9, and v01.10.0, equal in value, does not replace the earlier v1.10.0.
  const json tags = json::array({
      {{"name", "v1.9.9"}},
      {{"name", "2.5"}},
      {{"name", "vv3.0"}},
      {{"name", "v1.10.0"}},
      {{"name", "release-9"}},
      {{"name", "v1.10.0-rc1"}},
      {{"name", "v01.10.0"}},
      {{"name", "v1.2"}},
      {{"name", 7}},
      "v8.0",
      {{"commit", "x"}},
      {{"name", "V4.0"}},
  });
  const std::vector<RegistryCase> cases = RegistryCases();
  // These two registries list tags as objects with a name, so one list serves both. Hackage also
  // chooses from a list, but its answer has another shape and its own test.
  const std::pair<RegistryCase, std::string> kinds[] = {
      {cases[1], "https://gitlab.gnome.org/GNOME/tweaks/-/archive/v1.10.0/tweaks-1.10.0.tar.gz"},
      {cases[9], "https://codeberg.org/dnkl/foot/archive/v1.10.0.tar.gz"},
  };
  for (const auto& [c, download] : kinds) {
    SCOPED_TRACE(c.what);
    json r = Run(Generate(FromRecipe(c.name, c.recipe)), Answering(c.recipe, c.api, tags));
    EXPECT_EQ(Call(r, "updater.push_changes"),
              json({"vyr-repo", c.name + ": обновление до версии 1.10.0"}));
    EXPECT_EQ(Call(r, "checksum.calculate_sha256"), json({download}));
  }

  // Without a prefix in the address every plain tag counts as it is.
  const std::string bare =
      "version=1.0\nsource=(https://gitlab.com/o/n/-/archive/$version/n-$version.tar.gz)\n";
  // With an empty prefix v9.0 is not plain and drops out, and 1.10 beats 1.2 because 10 is greater
  // than 2. The slash of the project path o/n is written %2F, which makes it one path segment of
  // the API address.
  json r2 =
      Run(Generate(FromRecipe("n", bare)),
          Answering(bare, "https://gitlab.com/api/v4/projects/o%2Fn/repository/tags?per_page=100",
                    json::array({{{"name", "v9.0"}}, {{"name", "1.2"}}, {{"name", "1.10"}}})));
  EXPECT_EQ(Call(r2, "updater.push_changes"), json({"vyr-repo", "n: обновление до версии 1.10"}));
}

// Hackage lists the versions it prefers: the greatest plain one is taken.
TEST_F(PluginTest, AHackagePluginTakesTheGreatestPreferredVersion) {
  const RegistryCase c = RegistryCases()[8];
  // The number and the null are skipped without an error, 1.10.0-rc1 is not plain, and 1.10.0
  // beats 1.9.9 by number. The 9.0 under deprecated-version would win if the plugin read that list
  // as well.
  const json answer = {{"normal-version", {"1.9.9", 7, "1.10.0", "1.10.0-rc1", "1.2", nullptr}},
                       {"deprecated-version", {"9.0"}}};
  json r = Run(Generate(FromRecipe(c.name, c.recipe)), Answering(c.recipe, c.api, answer));
  EXPECT_EQ(Call(r, "updater.push_changes"),
            json({"vyr-repo", c.name + ": обновление до версии 1.10.0"}));
  EXPECT_EQ(Call(r, "checksum.calculate_sha256"),
            json({"https://hackage.haskell.org/package/aeson-1.10.0/aeson-1.10.0.tar.gz"}));
  // A list that is there but holds no usable entry, one not plain and one not a string, ends like
  // a missing list.
  json none = Run(Generate(FromRecipe(c.name, c.recipe)),
                  Answering(c.recipe, c.api, {{"normal-version", {"x", 2}}}));
  EXPECT_EQ(CallsOf(none, "log.error"),
            std::vector<json>{json({"Нет данных о релизе для " + c.name})});
}

// A variable that holds the version for the download address is rewritten
// with it, its quotes kept; one that only equals the version is left.
TEST_F(PluginTest, RewritesTheVersionHelpersTheAddressUses) {
  const std::string bioc = "https://bioconductor.org/packages/release/bioc/src/contrib/";
  const std::string recipe =
      "_pkgname=a4\n_pkgver='1.0'\n_other=1.0\nversion=1.0\n"
      "sources=(\"" +
      bioc + "${_pkgname}_${_pkgver}.tar.gz\")\n";
  const DetectedPackage pkg = FromRecipe("r-a4", recipe);
  // Fatal, because the answer below is keyed by this registry's address and says nothing about a
  // package classified as another type.
  ASSERT_EQ(pkg.PackageType, "bioc_release");
  json r = Run(Generate(pkg), Answering(recipe, "https://bioc.r-universe.dev/api/packages/a4",
                                        {{"Version", "2.0"}}));
  // _pkgver changes because the address uses it, and keeps its single quotes. _other had the same
  // value 1.0 but is not part of the address, so equal values alone do not lead to a rewrite.
  EXPECT_EQ(r["recipe"],
            "_pkgname=a4\n_pkgver='2.0'\n_other=1.0\nversion=2.0\n"
            "sources=(\"" +
                bioc + "${_pkgname}_${_pkgver}.tar.gz\")\n");
  EXPECT_EQ(Call(r, "checksum.calculate_sha256"), json({bioc + "a4_2.0.tar.gz"}));

  // Two helpers on GitHub, through the release's tag, each line in its form.
  const std::string gh =
      "_ver=1.0\n_v=\"1.0\"\nversion=1.0\n"
      "source=(https://github.com/o/n/archive/v$_v/n-${_ver}.tar.gz)\n";
  // One helper stands in the tag part of the address and the other in the file name. Both must
  // follow the new version, or the recipe would point to archive/v2.0/n-1.0.tar.gz or the reverse.
  json g = GenerateAndRun(FromRecipe("n", gh), Scenario(gh, Release("v2.0")));
  EXPECT_EQ(g["recipe"],
            "_ver=2.0\n_v=\"2.0\"\nversion=2.0\n"
            "source=(https://github.com/o/n/archive/v$_v/n-${_ver}.tar.gz)\n");
  EXPECT_EQ(Call(g, "checksum.calculate_sha256"),
            json({"https://github.com/o/n/archive/v2.0/n-2.0.tar.gz"}));
}

// The current version is the whole value of a version line, or none.
TEST_F(PluginTest, AVersionThatIsNotPlainIsNotRead) {
  // Each value begins with something that looks like a version. Reading only that part, 0.1 out of
  // 0.1b0 for example, would compare the wrong version, so the plugin reports that it found none
  // and leaves the text alone.
  for (const std::string recipe :
       {"version=\"0.1b0\"\n", "version=2.005R\n", "version=1.2 # x\n"}) {
    SCOPED_TRACE(recipe);
    json r = GenerateAndRun(Foo(), Scenario(recipe, Release("v2.0")));
    EXPECT_EQ(r["calls"].back()["args"], json({"Не удалось найти текущую версию для foo"}));
    EXPECT_EQ(r["recipe"], recipe);
  }
}

TEST_F(PluginTest, RewritesTheVersionKeepingItsQuotes) {
  struct Case {
    std::string recipe;
    std::string current;
    std::string updated;
  };
  // Every form of quoting comes back as it was, and a last line without a newline does not gain
  // one. In the rows with a second key, its value differs from 1.0, so the logged current version
  // shows which line was read.
  const std::vector<Case> cases = {
      {"version='1.0'\n", "1.0", "version='1.2'\n"},
      {"version=\"1.0\"\n", "1.0", "version=\"1.2\"\n"},
      {"version=1.0\n", "1.0", "version=1.2\n"},
      {"version=1.0", "1.0", "version=1.2"},
      // Lines that merely end in "version=" are neither read nor rewritten.
      {"_compat_version='0.9'\nversion=\"1.0\"\n", "1.0",
       "_compat_version='0.9'\nversion=\"1.2\"\n"},
      {"pkgversion=7\nversion=1.0\n", "1.0", "pkgversion=7\nversion=1.2\n"},
      {"depends=('x')\nversion='1.0'\n_old_version=\"0.1\"\n", "1.0",
       "depends=('x')\nversion='1.2'\n_old_version=\"0.1\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    json r = GenerateAndRun(Foo(), Scenario(c.recipe, Release("v1.2")));
    EXPECT_EQ(Call(r, "log.info"), json({"Обнаружено обновление foo: " + c.current + " -> 1.2"}));
    EXPECT_EQ(r["recipe"], c.updated);
  }
}

// Package names come from directory names anyone with push access can create.
TEST_F(PluginTest, HostileNamesStayInsideTheirLiterals) {
  // The names hold quotes, backslashes, line breaks, control characters, non-ASCII letters and
  // text that would be Starlark code if it left its string. Each must come back from the loaded
  // plugin byte for byte.
  const std::vector<std::string> names = {
      "a\"b",
      "back\\slash",
      "trailing\\",
      "\"",
      "line\nfeed",
      "cr\rname",
      "tab\tname",
      "gtk+",
      "c++",
      "пакет-bin",
      "x\")\nupdater.push_changes(REPO, \"pwned\")\n#",
      "y\"\"\"\ndef check_y():\n    pass\n#",
      "bell\a\x1b[0m\x7f",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    // The repository name carries the same characters, so the REPO constant is put to the same
    // test as the package name.
    const std::string repo = "repo \"" + name + "\"";
    DetectedPackage pkg = Package(name, "o/n");
    pkg.URLTemplate = "https://github.com/{repo}/archive/{tag}.tar.gz";
    json r = Run(Generate(pkg, repo), Scenario("version=1.0\n", Release("v1.0")));

    const std::string fn = "check_" + plugin::FunctionNameOf(name);
    // The docs object must hold exactly one function, so a name containing "def check_y():" may
    // not define a second one. The text is compared after loading, which shows that the escapes
    // were undone to the original name.
    EXPECT_EQ(r["docs"], json({{fn, "Проверка обновлений для " + name +
                                        " с автоматическим обновлением checksums"}}));
    EXPECT_EQ(r["globals"], json({{"REPO", repo}}));
    EXPECT_EQ(r["schedule"][0]["function"], fn);
    // The release equals the current version, so the expected calls are the short list without a
    // push. A push_changes that came out of a name would show up as an extra call.
    EXPECT_EQ(Fns(r), kSameVersionCalls);
    EXPECT_EQ(Call(r, "updater.get_package_file"), json({repo, name, "vyr.sh"}));
    EXPECT_EQ(Call(r, "log.info"), json({"Пакет " + name + " уже имеет последнюю версию: 1.0"}));
  }
}

TEST_F(PluginTest, HostilePatternsAndTemplatesKeepTheirValue) {
  // Fills the template data directly instead of going through a package, so that every field can
  // hold characters the classifier need not produce.
  plugin::PluginTemplate data;
  data.PackageName = "p";
  data.FunctionName = "p";
  data.Repository = "r";
  data.GitHubRepo = "o/p\"\n";
  data.VersionPrefix = "p\"\n\\";  // 4 bytes
  data.AssetPattern = "^[^\"]*linux\\.zip$";
  data.URLPattern = "https://h/[^\"\\n]+\\\\";
  // The text after the line break would register an hourly run if it reached the file as a line of
  // its own. The schedule expected below has the daily entry only.
  data.Schedule = "каждый день\nrun_every.hour(check_p)";
  data.ScheduleCalls = "run_every.day(check_p)";
  const std::string path = dir_ / "plugins/p.star";
  dir_.Write("plugins/p.star", plugin::RenderPlugin(gen_->pluginTemplate(), data));

  // The tag is the four-byte prefix followed by 2.0. Cutting the prefix leaves 2.0 only if it has
  // kept its quote, line break and backslash in the plugin; one escape too many would make it fail
  // to match.
  json r = Run(path, Scenario("version=1.0\n", Release("p\"\n\\2.0", {Asset("x-linux.zip", "u")})));
  EXPECT_EQ(r["schedule"], json::parse(R"([{"every": "day", "function": "check_p"}])"));
  EXPECT_EQ(Call(r, "http.get"), json({"https://api.github.com/repos/o/p\"\n/releases/latest"}));
  EXPECT_EQ(Call(r, "log.info"), json({"Обнаружено обновление p: 1.0 -> 2.0"}));
  // Counting from 0, lookup 2 is the first asset test: lookup 0 reads the current version and
  // lookup 1 checks the one from the tag.
  EXPECT_EQ(Call(r, "regex.find", 2), json({data.AssetPattern, "x-linux.zip"}));
  // The first replacement rewrites the version line, so the address is the second one, index 1.
  // The pattern is compared as the regex function received it, after the plugin's own string
  // escapes were undone.
  EXPECT_EQ(Call(r, "regex.replace", 1)[1], data.URLPattern);
}

// Every plugin is held to today's Starlark, which takes UTF-8 files only and
// no escape above \x7f in a string: the harness refuses what the 2021
// interpreter here would still load. A name that is not UTF-8 could only be
// written so, which is why such a package gets no plugin.
TEST_F(PluginTest, ThePluginsAreHeldToTheCurrentLanguage) {
  // \xe9 alone is "é" in Latin-1 and not valid UTF-8. The plugin is rendered and written by hand,
  // not through Generate(), since generation leaves such a package out.
  plugin::PluginTemplate data = plugin::PluginTemplateFor("vyr-repo", Package("caf\xe9", "o/cafe"));
  const std::string path = dir_ / "plugins/latin1.star";
  dir_.Write("plugins/latin1.star", plugin::RenderPlugin(gen_->pluginTemplate(), data));
  const std::string scenario = dir_ / "scenario.json";
  dir_.Write("scenario.json", Scenario("version=1.0\n", Release("v1.0")).dump());
  // Calls the harness directly because Run() treats a load_error as a failure, and here it is the
  // expected result. The exit status is still 0: a refused plugin is reported in the JSON.
  auto run = testing_support::RunProgram({STARLARK_HARNESS, path, scenario});
  ASSERT_EQ(run.status, 0) << run.err;
  const json r = json::parse(run.out);
  EXPECT_TRUE(r.value("load_error", "").starts_with("current Starlark: non-ASCII hex escape in "))
      << run.out;

  // The same byte once more, this time raw in the file and not written as an escape, which the
  // harness refuses with a different message.
  dir_.Write("plugins/raw.star", "x = \"caf\xe9\"\n");
  run = testing_support::RunProgram({STARLARK_HARNESS, dir_ / "plugins/raw.star", scenario});
  EXPECT_EQ(json::parse(run.out).value("load_error", ""),
            "current Starlark: the file is not UTF-8");
}

// Every plugin the tool writes for the example checkout loads and runs.
TEST(ExamplePlugins, LoadAndRun) {
  namespace fs = std::filesystem;
  TempDir dir;
  // The tool writes its plugins into the checkout's directory, so it works on a copy and the
  // source tree stays as it is.
  fs::copy(fs::path(SOURCE_DIR) / "examples", dir.path(), fs::copy_options::recursive);
  auto run = testing_support::RunTool({"-c", "config.toml", "-p", "plugins", "-g"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;

  int loaded = 0;
  for (const auto& entry : fs::directory_iterator(dir / "plugins")) {
    const std::string name = entry.path().stem();
    // Plugins that come with the examples are in the copied directory too. Skipping the names
    // present in the source tree leaves those written by this run, which is what the count at the
    // end is compared with.
    if (fs::exists(fs::path(SOURCE_DIR) / "examples/plugins" / entry.path().filename())) continue;
    SCOPED_TRACE(name);
    const std::string recipe = dir.Read("repos/vyr-repo/" + name + "/vyr.sh");
    // One scenario is built for all packages: a release with a "v" tag and an asset named after
    // the package, whose version 999.1 is meant to be newer than any in the examples. A plugin
    // uses the parts that it asks for.
    json scenario = Scenario(
        recipe,
        Release("v999.1", {Asset(name + "-999.1-linux.tar.gz", "https://example.org/new")}));
    // What the registries of the examples answer.
    scenario["answers"]["https://pypi.org/pypi/rich/json"] = {
        {"info", {{"version", "999.1"}}},
        {"urls", {{{"packagetype", "sdist"}, {"filename", "rich-999.1.tar.gz"}}}}};
    scenario["answers"]
            ["https://gitlab.gnome.org/api/v4/projects/GNOME%2Fgnome-tweaks/repository/"
             "tags?per_page=100"] = json::array({{{"name", "999.1"}}});
    scenario["answers"]["https://bioc.r-universe.dev/api/packages/BiocGenerics"] = {
        {"Package", "BiocGenerics"}, {"Version", "999.1"}};
    const std::string scenarioPath = dir / (name + ".json");
    dir.Write(name + ".json", scenario.dump());
    auto harness = testing_support::RunProgram({STARLARK_HARNESS, entry.path(), scenarioPath});
    ASSERT_EQ(harness.status, 0) << harness.err;
    json r = json::parse(harness.out);
    EXPECT_FALSE(r.contains("load_error")) << r.value("load_error", "");
    EXPECT_FALSE(r.contains("run_error")) << r.value("run_error", "");
    EXPECT_FALSE(r["schedule"].empty());
    EXPECT_EQ(Call(r, "updater.get_package_file"), json({"vyr-repo", name, "vyr.sh"}));
    ++loaded;
  }
  // Counts the tool's own success messages, moving one byte past each hit so that the search goes
  // on.
  size_t written = 0;
  for (size_t at = run.out.find("✅ Generated plugin: "); at != std::string::npos;
       at = run.out.find("✅ Generated plugin: ", at + 1)) {
    ++written;
  }
  // Without this, a run that wrote nothing would pass with 0 equal to 0. The comparison after it
  // then ties each reported plugin to one that was loaded and run.
  EXPECT_GT(loaded, 0);
  EXPECT_EQ(static_cast<size_t>(loaded), written) << run.out;
}

}  // namespace
