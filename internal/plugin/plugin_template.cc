/*
 * Turns a detected package into the text of a Starlark plugin by filling text templates.
 * PreparePluginTemplate comes first: it parses the frame and the smaller pieces and fills in those
 * that are alike for all packages. PluginTemplateFor turns the package into plain fields;
 * RenderPlugin then escapes them, fills the pieces that depend on the package and puts the lot
 * into the frame. The templates share one array of strings indexed by Field, where an empty string
 * switches a conditional block off. A registry's pieces are found by its position in
 * RegistryKinds().
 */
#include "internal/plugin/plugin_template.h"

#include <array>
#include <span>
#include <string>

#include "internal/classify/binary_package.h"
#include "internal/plugin/starlark_text.h"
#include "internal/upstream/github.h"
#include "internal/upstream/registry.h"
#include "internal/util/escape.h"

namespace plugin {

// Every value reaches the text already prepared for the place it stands in
// (string literal content, comment text, pattern literal, identifier), so a
// package name from the checkout cannot end a literal or a comment line.
const std::string_view kPluginTemplateText = R"tmpl(# Repository: {{repository_comment}}
# Auto-generated plugin for {{package_comment}}

REPO = "{{repository}}"

def check_{{function_name}}():
    """Проверка обновлений для {{package_name}} с автоматическим обновлением checksums"""
    package_name = "{{package_name}}"

    # Обновляем репозиторий перед проверкой
    updater.pull(REPO)

    # Читаем рецепт пакета
    current_content = updater.get_package_file(REPO, package_name, "vyr.sh")

    # Текущая версия из рецепта
    current_version_match = regex.find(r"(?m)^version=['\"]?([0-9.]+)['\"]?[ \t\r]*$", current_content)
    if not current_version_match:
        log.error("Не удалось найти текущую версию для " + package_name)
        return
    current_version = current_version_match

{{if registry}}
    # {{request_comment}}
    api_url = "{{api_url}}"
    response = http.get(api_url)
    if not response:
        log.error("Не удалось получить ответ от {{service}} для " + package_name)
        return

{{registry_version}}
{{if version_from_tags}}
    new_version = None
    latest_numbers = None
    for tag in tags:
        if type(tag) != "dict" or type(tag.get("name")) != "string":
            continue
{{if prefix}}
        if not tag["name"].startswith("{{prefix}}"):
            continue
        version = tag["name"][{{prefix_len}}:]
{{else}}
        version = tag["name"]
{{end}}
{{registry_greatest}}
    if new_version == None:
        log.error("Нет данных о релизе для " + package_name)
        return
{{end}}
{{if version_from_answer}}
    if not regex.find(r"^[0-9]+(?:\.[0-9]+)*$", new_version):
        log.error("Не удалось получить версию из ответа для " + package_name)
        return
{{end}}
{{else}}
    # Последний релиз на GitHub
    api_url = "{{api_base}}/repos/{{github_repo}}/releases/latest"
    response = http.get(api_url)
{{if url_template}}
    release_data = response.json() if response else None
    if not release_data or "tag_name" not in release_data:
        # Релиза нет: самая новая версия среди первых 100 тегов
        tags_url = "{{api_base}}/repos/{{github_repo}}/tags?per_page=100"
        response = http.get(tags_url)
        if not response:
            log.error("Не удалось получить ответ от GitHub API для " + package_name)
            return

        tags = response.json()
        if type(tags) != "list":
            tags = []
        latest_tag = None
        latest_numbers = None
        for tag in tags:
            if type(tag) != "dict" or type(tag.get("name")) != "string":
                continue
            name = tag["name"]
{{if prefix}}
            version = name[{{prefix_len}}:] if name.startswith("{{prefix}}") else name
{{else if tag_is_version}}
            version = name
{{else}}
            version = name[1:] if name.startswith("v") else name
{{end}}
{{github_greatest}}
        if latest_tag == None:
            log.error("Нет данных о релизе для " + package_name)
            return

        # Дальше тег идёт как тег релиза
        release_data = {"tag_name": latest_tag}
{{else}}
    if not response:
        log.error("Не удалось получить ответ от GitHub API для " + package_name)
        return

    release_data = response.json()
    if not release_data or "tag_name" not in release_data:
        log.error("Нет данных о релизе для " + package_name)
        return
{{end}}

{{if prefix}}
    # Версия из тега (убираем '{{prefix_comment}}' если есть)
    tag_name = release_data["tag_name"]
    new_version = tag_name[{{prefix_len}}:] if tag_name.startswith("{{prefix}}") else tag_name
{{else if tag_is_version}}
    # Версия из тега (тег и есть версия)
    tag_name = release_data["tag_name"]
    new_version = tag_name
{{else}}
    # Версия из тега (убираем 'v' если есть)
    tag_name = release_data["tag_name"]
    new_version = tag_name[1:] if tag_name.startswith("v") else tag_name
{{end}}
    if not regex.find(r"^[0-9]+(?:\.[0-9]+)*$", new_version):
        log.error("Не удалось получить версию из тега " + tag_name + " для " + package_name)
        return
{{end}}

    if new_version != current_version:
        log.info("Обнаружено обновление " + package_name + ": " + current_version + " -> " + new_version)

{{if registry}}
        # Адрес загрузки по шаблону
        download_url = "{{url_template}}".replace("{version}", new_version)
{{else if url_template}}
        # Адрес загрузки по шаблону
        download_url = "{{url_template}}".replace("{tag}", tag_name).replace("{version}", new_version)
{{else if asset_pattern}}
        # Адрес первого подходящего asset
        download_url = ""
        if "assets" in release_data:
            for asset in release_data["assets"]:
                if regex.find({{asset_pattern}}, asset["name"]):
                    download_url = asset["browser_download_url"]
                    break
        if not download_url:
            log.error("Не найден подходящий asset для " + package_name)
            return
{{else}}
        # Адрес первого asset релиза, если он есть
        download_url = ""
        if "assets" in release_data and len(release_data["assets"]) > 0:
            download_url = release_data["assets"][0]["browser_download_url"]
{{end}}

        # Новая версия в рецепте, кавычки как были
{{version_rewrite}}
{{if helper_rewrites}}

        # Та же версия в переменных, из которых собран адрес загрузки
{{helper_rewrites}}
{{end}}
{{if url_pattern}}

        # Новый адрес загрузки в рецепте
        new_content = regex.replace(
            new_content,
            {{url_pattern}},
            download_url
        )
{{end}}
{{if download_check}}

{{download_check}}
{{end}}

        # Контрольная сумма нового архива
        log.info("Вычисление SHA256 для " + download_url)
        new_checksum = checksum.calculate_sha256(download_url)
        log.info("Новая хеш-сумма: " + new_checksum)

        updater.update_checksums(
            REPO,
            package_name,
            "vyr.sh",
            new_content,
            [new_checksum]
        )

        updater.push_changes(REPO, package_name + ": обновление до версии " + new_version)
        log.info("Пакет " + package_name + " успешно обновлён до версии " + new_version + " с новой хеш-суммой")
    else:
        log.info("Пакет " + package_name + " уже имеет последнюю версию: " + current_version)

# {{schedule_comment}}
{{schedule_calls}})tmpl";

// The rewrite of one variable's line, "NAME=VERSION", with the new version,
// the quotes kept: the version's in the recipe as read, then each helper's
// in the text that already has the new version.
const std::string_view kRewriteText =
    R"tmpl(        if regex.find(r"(?m)^{{variable}}='[0-9.]+'", {{content}}):
            new_content = regex.replace(
                {{content}},
                r"(?m)^{{variable}}='[0-9.]+'",
                "{{variable}}='" + new_version + "'"
            )
        elif regex.find(r'(?m)^{{variable}}="[0-9.]+"', {{content}}):
            new_content = regex.replace(
                {{content}},
                r'(?m)^{{variable}}="[0-9.]+"',
                "{{variable}}=\"" + new_version + "\""
            )
        else:
            new_content = regex.replace(
                {{content}},
                r"(?m)^{{variable}}=[0-9.]+",
                "{{variable}}=" + new_version
            ))tmpl";

// The step of a loop over tags that keeps the greatest plain version: the
// release tags' fallback of a GitHub plugin, and the registries' lists.
const std::string_view kGreatestText =
    R"tmpl({{indent}}if not regex.find(r"^[0-9]+(?:\.[0-9]+)*$", version):
{{indent}}    continue
{{indent}}# Числа сравниваются как целые: 1.10.0 новее 1.9.9, 1.2.1 новее 1.2
{{indent}}numbers = [int(n) for n in version.split(".")]
{{indent}}if latest_numbers == None or numbers > latest_numbers:
{{indent}}    {{best}}
{{indent}}    latest_numbers = numbers)tmpl";

namespace {

// Indexes into the value array that each template is filled from. The order must match kFieldNames
// entry for entry, since a placeholder is tied to its value only by position.
enum Field : size_t {
  kRepositoryComment,
  kPackageComment,
  kRepository,
  kPackageName,
  kFunctionName,
  kAPIBase,
  kGitHubRepo,
  kPrefix,
  kPrefixComment,
  kPrefixLen,
  // A flag, "yes" or empty. The frame tests the prefix before it, so it matters only when there is
  // no prefix; it then suppresses the default removal of a leading "v".
  kTagIsVersion,
  // Still holds "{version}" and possibly "{tag}" when rendered: the plugin replaces them when it
  // runs, once it knows the new version.
  kURLTemplate,
  // This and kURLPattern hold a complete literal, quotes included, because the frame puts them
  // bare among a call's arguments.
  kAssetPattern,
  kURLPattern,
  kScheduleComment,
  kScheduleCalls,
  // A registry's plugin.
  kRegistry,
  kRequestComment,
  kAPIURL,
  kService,
  kRegistryVersion,
  // A registry's plugin sets one of these two. With this one the frame checks that new_version is
  // a plain dotted number; with kVersionFromTags it loops over `tags`, where the greatest-version
  // step makes the same check for each tag.
  kVersionFromAnswer,
  kVersionFromTags,
  kVersionKey,
  kFileName,
  kDownloadCheck,
  // The rewrites of the version's line and its helpers'.
  kVersionRewrite,
  kHelperRewrites,
  // This and kContent are the parameters of kRewriteText: the shell variable whose line is
  // rewritten, and the Starlark variable holding the text to search.
  kVariable,
  kContent,
  // The greatest version of a list of tags, in its two places.
  kGitHubGreatest,
  kRegistryGreatest,
  // This and kBest are the parameters of kGreatestText: the leading spaces of its lines, and the
  // assignment that records a new greatest version.
  kIndent,
  kBest,
  kFieldCount,
};

// Too many names fail to compile, but too few do not: the array's tail would be filled with empty
// names. A new field therefore needs its name added here at the same position as in Field.
constexpr std::array<std::string_view, kFieldCount> kFieldNames = {
    "repository_comment",
    "package_comment",
    "repository",
    "package_name",
    "function_name",
    "api_base",
    "github_repo",
    "prefix",
    "prefix_comment",
    "prefix_len",
    "tag_is_version",
    "url_template",
    "asset_pattern",
    "url_pattern",
    "schedule_comment",
    "schedule_calls",
    "registry",
    "request_comment",
    "api_url",
    "service",
    "registry_version",
    "version_from_answer",
    "version_from_tags",
    "version_key",
    "file_name",
    "download_check",
    "version_rewrite",
    "helper_rewrites",
    "variable",
    "content",
    "github_greatest",
    "registry_greatest",
    "indent",
    "best",
};

// An absent field stays empty, which is what the conditionals test.
std::array<std::string, kFieldCount> Values(const PluginTemplate& p) {
  std::array<std::string, kFieldCount> v;
  v[kRepositoryComment] = util::CommentText(p.Repository);
  v[kPackageComment] = util::CommentText(p.PackageName);
  // The same value is prepared twice, here and for the comment line above, because a string
  // literal and a comment are ended by different characters.
  v[kRepository] = util::StarlarkStringContent(p.Repository);
  v[kPackageName] = util::StarlarkStringContent(p.PackageName);
  // It stands in code, not in a literal: filtered here as well.
  v[kFunctionName] = IdentifierText(p.FunctionName);
  v[kAPIBase] = util::StarlarkStringContent(upstream::kGitHubAPI);
  v[kGitHubRepo] = util::StarlarkStringContent(p.GitHubRepo);
  // The three prefix fields are set together or not at all, so the frame's test of the prefix
  // covers its length too. The length is taken from the raw prefix, not the escaped one, because
  // the slice works on the tag itself: "rel-" gives 4, and "rel-1.2" is cut to "1.2".
  if (!p.VersionPrefix.empty()) {
    v[kPrefix] = util::StarlarkStringContent(p.VersionPrefix);
    v[kPrefixComment] = util::CommentText(p.VersionPrefix);
    // Starlark slices strings by bytes.
    v[kPrefixLen] = std::to_string(p.VersionPrefix.size());
  }
  v[kTagIsVersion] = p.TagIsVersion;
  v[kURLTemplate] = util::StarlarkStringContent(p.URLTemplate);
  // The guard keeps an absent pattern absent: the literal of an empty pattern would still have its
  // quotes, and the conditional would take it as present.
  if (!p.AssetPattern.empty()) v[kAssetPattern] = PatternLiteral(p.AssetPattern);
  if (!p.URLPattern.empty()) v[kURLPattern] = PatternLiteral(p.URLPattern);
  v[kScheduleComment] = util::CommentText(p.Schedule);
  // Goes in unescaped because it is code. The calls must have been built from a name that was
  // already filtered, or they would not match the name on the plugin's def line.
  v[kScheduleCalls] = p.ScheduleCalls;
  return v;
}

// The pieces prepared once, and the rewrites of each helper's line, in
// their order.
void AddRewrites(const PreparedPlugin& prepared, const PluginTemplate& p,
                 std::array<std::string, kFieldCount>& v) {
  v[kVersionRewrite] = prepared.versionRewrite;
  v[kGitHubGreatest] = prepared.githubGreatest;
  v[kRegistryGreatest] = prepared.registryGreatest;
  // The version's rewrite has already produced new_content when the plugin reaches the helpers.
  // Searching current_content here would drop that change and those of earlier helpers.
  v[kContent] = "new_content";
  for (const std::string& helper : p.VersionHelpers) {
    // The newline goes between rewrites only. Without helpers the field stays empty and the frame
    // leaves out the whole block, its comment included.
    if (!v[kHelperRewrites].empty()) v[kHelperRewrites] += "\n";
    // Helpers are shell names, which stand in patterns and literals as they are.
    v[kVariable] = IdentifierText(helper);
    // The template is filled from the array that also collects the result, so the variable has to
    // be set afresh before each round.
    v[kHelperRewrites] += util::ExecuteTemplate(prepared.rewrite, v);
  }
}

// The last segment of the download template: the archive's file name.
std::string_view FileNameOf(std::string_view urlTemplate) {
  return urlTemplate.substr(urlTemplate.rfind('/') + 1);
}

// The fields of a registry's plugin, its kind's own lines filled in last.
void AddRegistryValues(const PreparedPlugin& prepared, size_t kindIndex, const PluginTemplate& p,
                       std::array<std::string, kFieldCount>& v) {
  // The index must be the kind's position in RegistryKinds(), as it also selects the parsed pieces
  // below.
  const upstream::RegistryKind& kind = *upstream::RegistryKinds()[kindIndex];
  v[kRegistry] = std::string(kind.type);
  v[kRequestComment] = util::CommentText(kind.requestComment);
  v[kAPIURL] = util::StarlarkStringContent(kind.apiAddress(p.UpstreamProject));
  v[kService] = util::StarlarkStringContent(kind.service);
  const bool fromTags = kind.versionFrom == upstream::RegistryKind::VersionFrom::kTags;
  // The value itself is never printed by the frame; it only has to be non-empty to switch the
  // block on.
  v[fromTags ? kVersionFromTags : kVersionFromAnswer] = "yes";
  v[kVersionKey] = util::StarlarkStringContent(kind.versionKey);
  v[kFileName] = util::StarlarkStringContent(FileNameOf(p.URLTemplate));
  // The two pieces are filled from the array as it stands now, so the fields they may use have to
  // be set above. One assigned later would still be empty here.
  v[kRegistryVersion] = util::ExecuteTemplate(prepared.versionLines[kindIndex], v);
  v[kDownloadCheck] = util::ExecuteTemplate(prepared.downloadChecks[kindIndex], v);
}

// Parses one piece against the shared field names, so that an array indexed by Field can fill it.
// The name given is the template's own, and an error gets the prefix that callers pass on
// unchanged.
util::Result<util::TextTemplate> Parse(std::string name, std::string_view text) {
  util::Result<util::TextTemplate> parsed = util::ParseTemplate(std::move(name), text, kFieldNames);
  if (!parsed) return std::unexpected(util::Wrap("failed to parse template", parsed.error()));
  return parsed;
}

// The pieces every plugin has alike, filled in once when the template is
// prepared: the version's rewrite, and the loops' steps that keep the
// greatest version, each at its depth.
util::Result<void> PrepareCommonPieces(PreparedPlugin& prepared) {
  // Needed only in this function, since both of its uses are filled in below. The rewrite template
  // is kept in `prepared` instead, because helpers differ from package to package.
  const util::TextTemplate greatest = TRY(Parse("plugin-greatest", kGreatestText));
  std::array<std::string, kFieldCount> v;
  // The version's line comes first in a plugin, so it reads current_content, the recipe as
  // fetched, and its result creates new_content.
  v[kVariable] = "version";
  v[kContent] = "current_content";
  prepared.versionRewrite = util::ExecuteTemplate(prepared.rewrite, v);
  // The GitHub loop stands inside an if block within the function, so its body is 12 spaces deep;
  // the registry loop stands directly in the function, at 8. Starlark takes blocks from
  // indentation, so these widths must follow the frame's.
  v[kIndent] = std::string(12, ' ');
  // The whole tag is kept, not the stripped version: the plugin goes on as if it were a release's
  // tag, takes the prefix off again and may need it for "{tag}" in the address.
  v[kBest] = "latest_tag = name";
  prepared.githubGreatest = util::ExecuteTemplate(greatest, v);
  v[kIndent] = std::string(8, ' ');
  // The registry loop has already cut the prefix and no tag is used afterwards, so the bare
  // version is the result.
  v[kBest] = "new_version = version";
  prepared.registryGreatest = util::ExecuteTemplate(greatest, v);
  return {};
}

// The search resumes after the inserted text, so a replacement may contain what it replaces: "/"
// becomes "\/" once per slash instead of for ever. `from` must not be empty, as an empty text is
// found at every position and the loop would not end.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

}  // namespace

// The common names ("-", ".") are the frequent case of the rule; every other
// byte would break the identifier as well ("gtk+", "c++", UTF-8 letters).
std::string FunctionNameOf(std::string_view packageName) { return IdentifierText(packageName); }

Schedule determineSchedule(const classify::DetectedPackage& pkg) {
  // Tested first, so a binary package stays on the six-hour schedule even when its name contains
  // "lib".
  if (classify::IsBinaryPackage(pkg.Name)) return Schedule::kEverySixHours;
  // Matches anywhere in the name and by exact case: "zlib" and "libfoo" are weekly, "Libfoo" is
  // daily.
  if (pkg.Name.contains("lib") || pkg.Name.contains("cmake")) return Schedule::kEveryWeek;
  return Schedule::kEveryDay;
}

// Gives only the text of the plugin's closing comment; the calls are chosen from the enum, so
// rewording a description does not change when a plugin runs.
std::string_view ScheduleDescription(Schedule schedule) {
  switch (schedule) {
    case Schedule::kEverySixHours:
      return "Запуск проверки каждые 6 часов";
    case Schedule::kEveryWeek:
      return "Запуск проверки каждую неделю";
    // Daily leaves the switch for the return below, which also answers for a value outside the
    // enumerators. With no default label, a compiler can warn about an enumerator that has no
    // case.
    case Schedule::kEveryDay:
      break;
  }
  return "Запуск проверки каждый день";
}

// Expects a name that is already a valid identifier part, as it is pasted into code: "foo_bar" on
// the daily schedule gives "run_every.day(check_foo_bar)".
std::string generateScheduleCalls(std::string_view functionName, Schedule schedule) {
  const std::string fn = "(check_" + std::string(functionName) + ")";
  switch (schedule) {
    case Schedule::kEverySixHours: {
      std::string calls;
      for (int i = 0; i < 6; ++i) {
        if (i > 0) calls += "\n";
        calls += "run_every.hour" + fn;
      }
      return calls;
    }
    case Schedule::kEveryWeek:
      return "run_every.week" + fn;
    case Schedule::kEveryDay:
      break;
  }
  return "run_every.day" + fn;
}

std::string generateURLPattern(const classify::DetectedPackage& pkg) {
  // An empty result drops the frame's step that replaces the address in the recipe. With a
  // template the plugin computes the address from the new version and rewrites the variables
  // instead.
  if (!pkg.URLTemplate.empty()) return "";
  // A pattern known for this repository wins over the general one below, which accepts any file
  // name under the repository's releases.
  if (std::string known = classify::KnownReleaseAddressPattern(pkg.GitHubRepo); !known.empty()) {
    return known;
  }
  // The address ends at white space, a quote or the ")" of an unquoted
  // array; ".*" would take the closing quote and bracket of the line with it.
  return std::string(upstream::kHTTPS) + std::string(upstream::kGitHubHostPattern) + "/" +
         ReplaceAll(pkg.GitHubRepo, "/", "\\/") + "/releases/download/[^/]+/[^\\s\\\"')]*";
}

PluginTemplate PluginTemplateFor(const std::string& repoName,
                                 const classify::DetectedPackage& pkg) {
  PluginTemplate data;
  data.PackageName = pkg.Name;
  data.FunctionName = FunctionNameOf(pkg.Name);
  data.Repository = repoName;
  data.GitHubRepo = pkg.GitHubRepo;
  data.AssetPattern = pkg.AssetPattern;
  data.URLTemplate = ReplaceAll(pkg.URLTemplate, "{repo}", pkg.GitHubRepo);
  data.URLPattern = generateURLPattern(pkg);
  data.VersionPrefix = pkg.VersionPrefix;
  // Decides between the frame's two halves. Registry stays empty for a package type that is no
  // registry's, and the plugin then asks GitHub. The helpers come from a different list in each
  // case.
  if (upstream::RegistryKindOf(pkg.PackageType) != nullptr) {
    data.Registry = pkg.PackageType;
    data.UpstreamProject = pkg.UpstreamProject;
    data.VersionHelpers = pkg.RegistryHelpers;
  } else {
    data.VersionHelpers = pkg.DownloadHelpers;
    // A prefix learned from the recipe's address may be empty: the tag is
    // then the version as it is, "v" included.
    if (!pkg.DownloadAddress.empty() && pkg.VersionPrefix.empty()) data.TagIsVersion = "yes";
  }
  const Schedule schedule = determineSchedule(pkg);
  data.Schedule = ScheduleDescription(schedule);
  // Takes the filtered name from `data`, not the package's own, so that the scheduled name is the
  // one the plugin defines.
  data.ScheduleCalls = generateScheduleCalls(data.FunctionName, schedule);
  return data;
}

// Only the frame comes from `text`; the other pieces are fixed. The first piece that fails to
// parse ends the preparation, so a returned value is complete.
util::Result<PreparedPlugin> PreparePluginTemplate(std::string_view text) {
  PreparedPlugin prepared;
  prepared.frame = TRY(Parse("plugin", text));
  prepared.rewrite = TRY(Parse("plugin-rewrite", kRewriteText));
  // Must follow the parse of the rewrite template, which it fills in for the version's line.
  TRY(PrepareCommonPieces(prepared));
  for (const upstream::RegistryKind* kind : upstream::RegistryKinds()) {
    const std::string name = "plugin-" + std::string(kind->label);
    // One entry per kind goes into both lists, in the order of RegistryKinds(). Skipping a kind
    // would shift the later entries and give them another registry's lines.
    prepared.versionLines.push_back(TRY(Parse(name, kind->versionLines)));
    prepared.downloadChecks.push_back(TRY(Parse(name, kind->downloadCheckLines)));
  }
  return prepared;
}

// Changes nothing in `prepared`, so one preparation serves any number of plugins. The steps build
// on one another: plain values first, then the rewrites, then the registry's pieces, and the frame
// last, when all it prints is in the array.
std::string RenderPlugin(const PreparedPlugin& prepared, const PluginTemplate& data) {
  std::array<std::string, kFieldCount> v = Values(data);
  AddRewrites(prepared, data, v);
  const std::span<const upstream::RegistryKind* const> kinds = upstream::RegistryKinds();
  for (size_t i = 0; i < kinds.size(); ++i) {
    // For a GitHub plugin no kind matches, the registry fields stay empty and the frame takes its
    // other branch.
    if (kinds[i]->type == data.Registry) AddRegistryValues(prepared, i, data, v);
  }
  return util::ExecuteTemplate(prepared.frame, v);
}

}  // namespace plugin
