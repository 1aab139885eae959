/*
 * Pins the exact text PrintTable writes for a Report, byte for byte. Each test fills the report by
 * hand, prints it through Table into a string and compares that with Header, Rule and literal
 * rows. The counts and the manual section follow from the two flags of each row, while the second
 * column of the generation section comes from the separate generation list, so a test must keep
 * rows and generation consistent itself.
 */
#include "cmd/analyze-repo/table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/util/text.h"

#include "tests/support/report_fixtures.h"

namespace {

using testing_support::Capture;
using testing_support::Pkg;
using testing_support::Row;

using classify::DetectedPackage;
using report::AnalysisResult;
using report::Report;
using testing_support::Header;
using testing_support::Rule;

std::string Table(const Report& rep) {
  return Capture([&](std::FILE* f) { report::PrintTable(rep, f); });
}

// The type is fixed because the generation section prints the repository in its second column and
// not the type.
DetectedPackage Gen(std::string name, std::string repo) {
  return Pkg(std::move(name), std::move(repo), "github_release");
}

TEST(PrintTableTest, NoRowsShowsFourZeroCountsOnly) {
  EXPECT_EQ(Table(Report{}), Header(0, 0, 0, 0));
}

TEST(PrintTableTest, BothSectionsWithTheirLinesInOrder) {
  Report rep;
  // The flags say whether a plugin exists and whether one can be generated. Six rows, two with a
  // plugin, leave four without, two of them generable: Header(6, 2, 4, 2). "old" has both flags
  // set and so appears in neither section, and input order is kept inside each.
  rep.rows = {
      Row("foo", "github_release", false, true), Row("tool-git", "git_commits", false, false),
      Row("kept", "has_plugin", true, false),    Row("steamcmd", "http_lastmodified", false, false),
      Row("bar", "github_release", false, true), Row("old", "github_release", true, true)};
  rep.generation = {Gen("foo", "o/foo"), Gen("bar", "o/bar")};
  EXPECT_EQ(Table(rep),
            Header(6, 2, 4, 2) + "\n🎯 Пакеты для автогенерации:\n" + Rule("─", 81) +
                "📦 foo                       │ o/foo\n"
                "📦 bar                       │ o/bar\n"
                "\n💡 Запустите с флагом --generate для создания плагинов\n"
                "\n⚠️  Пакеты требующие ручной настройки:\n" +
                Rule("─", 81) +
                "📦 tool-git                  │ git_commits\n"
                "📦 steamcmd                  │ http_lastmodified\n");
}

TEST(PrintTableTest, ManualSectionOnlyWhenTheGenerationListIsShorter) {
  // One package lacks a plugin and one is in the generation list, so nothing is left over and the
  // manual heading must be absent too.
  Report all;
  all.rows = {Row("foo", "github_release", false, true), Row("kept", "has_plugin", true, false)};
  all.generation = {Gen("foo", "o/foo")};
  EXPECT_EQ(Table(all), Header(2, 1, 1, 1) + "\n🎯 Пакеты для автогенерации:\n" + Rule("─", 81) +
                            "📦 foo                       │ o/foo\n"
                            "\n💡 Запустите с флагом --generate для создания плагинов\n");

  // The reverse case: with an empty generation list, its heading and the --generate hint both
  // disappear.
  Report none;
  none.rows = {Row("x-git", "git_commits", false, false)};
  EXPECT_EQ(Table(none),
            Header(1, 0, 1, 0) +
                "\n⚠️  Пакеты требующие ручной настройки:\n" +
                Rule("─", 81) + "📦 x-git                     │ git_commits\n");
}

TEST(PrintTableTest, NamesArePaddedToTwentyFiveCodePoints) {
  struct Case {
    std::string name;
    std::string line;
  };
  // Each of these letters takes two bytes in UTF-8, so this name is 50 bytes but exactly 25 code
  // points and gets no padding. The shorter "пакет" is the case that tells the two measures apart:
  // 5 code points need 20 spaces, where its 10 bytes would give 15. Names over 25 are printed
  // whole, not cut.
  std::string cyr25;
  for (int i = 0; i < 25; ++i) cyr25 += "ж";
  const Case cases[] = {
      {"", "📦                           │ t\n"},
      {std::string(24, 'a'), "📦 aaaaaaaaaaaaaaaaaaaaaaaa  │ t\n"},
      {std::string(25, 'a'), "📦 aaaaaaaaaaaaaaaaaaaaaaaaa │ t\n"},
      {std::string(31, 'a'), "📦 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa │ t\n"},
      {"пакет", "📦 пакет                     │ t\n"},
      {cyr25, "📦 " + cyr25 + " │ t\n"},
      {cyr25 + "ё", "📦 " + cyr25 + "ё │ t\n"},
      // An invalid byte pads as the four characters it is printed as.
      {"\xff" + std::string(20, 'a'), "📦 \\xff" + std::string(20, 'a') + "  │ t\n"},
  };
  for (const Case& c : cases) {
    Report rep;
    rep.rows = {Row(c.name, "t", false, false)};
    // In the manual section the second column is the row's type, so "t" is passed as the type here
    // and as the repository below, which lets one expected line serve both sections.
    EXPECT_EQ(Table(rep),
              Header(1, 0, 1, 0) +
                  "\n⚠️  Пакеты требующие ручной настройки:\n" +
                  Rule("─", 81) + c.line)
        << c.name;
    // The generation list pads the same way.
    Report gen;
    gen.rows = {Row(c.name, "github_release", false, true)};
    gen.generation = {Gen(c.name, "t")};
    // Only the first row is of interest here. Searching for it together with the rule above it
    // ties it to the top of a section without repeating the header and the hint.
    EXPECT_NE(Table(gen).find(Rule("─", 81) + c.line), std::string::npos) << c.name;
  }
}

// C0 controls, DEL and invalid bytes as \xNN, C1 controls as \u00NN, in both
// columns; the name pads as it is printed.
TEST(PrintTableTest, ControlCharactersAreEscapedAndPadTheColumn) {
  // The value column is escaped but never padded. For the first name, "a", two four-character
  // escapes and "]0;t" make 13 code points, leaving 12 spaces. A C1 control takes six characters
  // once escaped, so "c1" with three of them reaches 20 and gets 5.
  struct Case {
    std::string name, value, line;
  };
  // The padding is 25 less the code points of the name as printed.
  const Case cases[] = {
      {"a\x1b]0;t\x07", "o/a", "📦 a\\x1b]0;t\\x07" + std::string(12, ' ') + " │ o/a\n"},
      {"x\n✅ С плагинами: 999", "o/x\r\t",
       "📦 x\\x0a✅ С плагинами: 999" + std::string(2, ' ') + " │ o/x\\x0d\\x09\n"},
      {"del\x7f\x01", "t\x1b[2J", "📦 del\\x7f\\x01" + std::string(14, ' ') + " │ t\\x1b[2J\n"},
      {"c1\xc2\x9b\xc2\x80\xc2\x9f", "t",
       "📦 c1\\u009b\\u0080\\u009f" + std::string(5, ' ') + " │ t\n"},
      // A no-break space is no control; a stray byte (0x9b is CSI to an 8-bit
      // terminal) is no character.
      {"\xc2\xa0nbsp\xc2",
       "t\x9b"
       "2J",
       "📦 \xc2\xa0nbsp\\xc2" + std::string(16, ' ') + " │ t\\x9b2J\n"},
      {std::string(20, 'a') + "\x1b", "t", "📦 " + std::string(20, 'a') + "\\x1b  │ t\n"},
      {std::string(22, 'a') + "\x1b", "t", "📦 " + std::string(22, 'a') + "\\x1b │ t\n"},
  };
  // Each case goes through both sections, since the value reaches the table as a row's type in one
  // and as a package's repository in the other.
  for (const Case& c : cases) {
    Report manual;
    manual.rows = {Row(c.name, c.value, false, false)};
    EXPECT_EQ(Table(manual),
              Header(1, 0, 1, 0) +
                  "\n⚠️  Пакеты требующие ручной настройки:\n" +
                  Rule("─", 81) + c.line)
        << c.line;
    Report gen;
    gen.rows = {Row(c.name, "github_release", false, true)};
    gen.generation = {Gen(c.name, c.value)};
    EXPECT_NE(Table(gen).find(Rule("─", 81) + c.line), std::string::npos) << c.line;
  }
}
// With --all: the section of the packages no rule knows the upstream of,
// after the others and in none of their counts, and the hosts most of them
// download from, counted whatever the case of their letters.
TEST(PrintTableTest, UnrecognisedPackagesAndTheirHosts) {
  Report rep;
  rep.rows = {Row("kept", "has_plugin", true, false)};
  const auto unrecognised = [](std::string name, std::string host) {
    AnalysisResult r = Row(std::move(name), "unrecognised", false, false);
    // Row takes no host, so it is set afterwards; an empty one stands for a package with no
    // download address.
    r.DownloadHost = std::move(host);
    return r;
  };
  // Twelve distinct hosts once case is ignored and the empty one is left out, against ten lines in
  // the expected tally. They run by falling count, then by name, so "git+invent.kde.org" and the
  // host with the escape character are the two that drop off the end.
  const char* hosts[] = {"ftp.gnu.org",
                         "download.kde.org",
                         "ftp.gnu.org",
                         "",
                         "git+invent.kde.org",
                         "a.org",
                         "b.org",
                         "c.org",
                         "d.org",
                         "e.org",
                         "f.org",
                         "g.org",
                         "${_MIRROR}",
                         "${_mirror}",
                         "x\x1b]0;y"};
  for (size_t i = 0; i < std::size(hosts); ++i) {
    rep.unrecognised.push_back(unrecognised("p" + std::to_string(i), hosts[i]));
  }
  std::string lines;
  for (size_t i = 0; i < std::size(hosts); ++i) {
    std::string name = "p" + std::to_string(i);
    // Padding by bytes is enough, as these names are short ASCII; a name longer than 25 would be
    // cut by resize.
    name.resize(25, ' ');
    const std::string host = hosts[i];
    // The rows keep input order and show each host in its own spelling, so "${_mirror}" stays
    // lower case here although the tally joins it to "${_MIRROR}". Just two hosts print
    // differently from their input: the empty one and the one with a control character.
    lines += "📦 " + name + " │ " +
             (host.empty()          ? "нет адреса загрузки"
              : host == "x\x1b]0;y" ? "x\\x1b]0;y"
                                    : host) +
             "\n";
  }
  // The heading counts all 15 packages, including the one without a host, while the header still
  // reports only the single ordinary row.
  EXPECT_EQ(Table(rep), Header(1, 1, 0, 0) + "\n❔ Пакеты с неизвестным источником: 15\n" +
                            Rule("─", 81) + lines +
                            "   ${_MIRROR}: 2\n"
                            "   ftp.gnu.org: 2\n"
                            "   a.org: 1\n"
                            "   b.org: 1\n"
                            "   c.org: 1\n"
                            "   d.org: 1\n"
                            "   download.kde.org: 1\n"
                            "   e.org: 1\n"
                            "   f.org: 1\n"
                            "   g.org: 1\n");
}

}  // namespace
