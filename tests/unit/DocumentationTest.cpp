// The documents as a reader follows them: every relative link and #anchor of
// README.md, docs/*.md and fuzz/README.md lands on a file and a heading that
// exist, and docs/using.md documents exactly the options --help lists. A new
// option needs a line in the help text and, in docs/using.md, a list item
// that opens with it in bold code: "- **`--name VALUE`** does …".

#include "CommandLine.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The documents whose links are checked, relative to `root`.
std::vector<fs::path> documents(const fs::path& root) {
    std::vector<fs::path> found;
    for (const fs::path& single : {fs::path("README.md"), fs::path("fuzz/README.md")})
        if (fs::is_regular_file(root / single))
            found.push_back(single);
    if (fs::is_directory(root / "docs"))
        for (const fs::directory_entry& entry : fs::directory_iterator(root / "docs"))
            if (entry.path().extension() == ".md")
                found.push_back(fs::relative(entry.path(), root));
    std::sort(found.begin(), found.end());
    return found;
}

// The lines of a Markdown text outside its fenced code blocks.
std::vector<std::string> proseLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inFence = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0)
            inFence = !inFence;
        else if (!inFence)
            lines.push_back(line);
    }
    return lines;
}

// The anchor GitHub gives a heading: lower case, spaces as hyphens, other
// ASCII punctuation dropped. Bytes beyond ASCII are kept, as GitHub keeps
// letters of any script (it would drop a symbol such as ×).
std::string headingAnchor(const std::string& heading) {
    std::string anchor;
    for (const char c : heading) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || std::isalnum(byte) || c == '-' || c == '_')
            anchor += static_cast<char>(std::tolower(byte));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

// The anchors of a document's headings; a repeated heading's takes -1, -2, … as on GitHub.
std::set<std::string> headingAnchors(const std::string& text) {
    static const std::regex heading("^#{1,6} +(.*?) *$");
    std::set<std::string> anchors;
    std::map<std::string, int> seen;
    for (const std::string& line : proseLines(text)) {
        std::smatch match;
        if (!std::regex_match(line, match, heading))
            continue;
        const std::string anchor = headingAnchor(match[1]);
        const int repeats = seen[anchor]++;
        anchors.insert(repeats == 0 ? anchor : anchor + "-" + std::to_string(repeats));
    }
    return anchors;
}

// The targets of a line's inline links and images, code spans left out.
std::vector<std::string> linkTargets(const std::string& line) {
    static const std::regex codeSpan("`[^`]*`");
    static const std::regex link(R"(\]\(([^()\s]+)\))");
    const std::string prose = std::regex_replace(line, codeSpan, "");
    std::vector<std::string> targets;
    for (std::sregex_iterator it(prose.begin(), prose.end(), link), end; it != end; ++it)
        targets.push_back((*it)[1]);
    return targets;
}

bool isExternal(const std::string& target) {
    static const std::regex scheme("^[a-z][a-z0-9+.-]*:");
    return std::regex_search(target, scheme);
}

// What is wrong with each relative link of `document` (relative to `root`), a line each.
std::vector<std::string> brokenLinks(const fs::path& root, const fs::path& document) {
    std::vector<std::string> faults;
    const std::string text = readText(root / document);
    for (const std::string& line : proseLines(text)) {
        for (const std::string& target : linkTargets(line)) {
            if (isExternal(target))
                continue;
            const std::size_t hash = target.find('#');
            const std::string file = target.substr(0, hash);
            const fs::path linked = file.empty() ? root / document : (root / document).parent_path() / file;
            const std::string where = document.generic_string() + ": link to '" + target + "': ";
            if (!fs::exists(linked)) {
                faults.push_back(where + "no file " + fs::relative(linked.lexically_normal(), root).generic_string());
                continue;
            }
            if (hash == std::string::npos || linked.extension() != ".md")
                continue;
            const std::string anchor = target.substr(hash + 1);
            if (headingAnchors(readText(linked)).count(anchor) == 0)
                faults.push_back(where + "no heading #" + anchor + " in " +
                                 fs::relative(linked.lexically_normal(), root).generic_string());
        }
    }
    return faults;
}

// The options --help lists: the first word of each line that starts with spaces and a dash.
std::set<std::string> helpOptions(const std::string& help) {
    static const std::regex option("^ +(-[-A-Za-z0-9]+)");
    std::set<std::string> options;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (std::regex_search(line, match, option))
            options.insert(match[1]);
    }
    return options;
}

// The options a usage document documents: list items that open with the option in bold code.
std::set<std::string> documentedOptions(const std::string& text) {
    static const std::regex option(R"(^- \*\*`(--?[A-Za-z0-9][-A-Za-z0-9]*))");
    std::set<std::string> options;
    for (const std::string& line : proseLines(text)) {
        std::smatch match;
        if (std::regex_search(line, match, option))
            options.insert(match[1]);
    }
    return options;
}

// Each option --help lists and the usage document does not document, and each the other way round.
std::vector<std::string> optionMismatches(const std::string& help, const std::string& usage) {
    const std::set<std::string> listed = helpOptions(help);
    const std::set<std::string> documented = documentedOptions(usage);
    std::vector<std::string> faults;
    for (const std::string& option : listed)
        if (documented.count(option) == 0)
            faults.push_back(option + " is in --help but has no item \"- **`" + option + "`**\" in docs/using.md");
    for (const std::string& option : documented)
        if (listed.count(option) == 0)
            faults.push_back(option + " is documented in docs/using.md but not in --help");
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(Documentation, EveryRelativeLinkNamesAFileAndHeadingThatExist) {
    const fs::path root = sourcePath("");
    const std::vector<fs::path> checked = documents(root);
    for (const char* expected : {"README.md", "docs/using.md", "docs/architecture.md", "fuzz/README.md"})
        ASSERT_NE(std::find(checked.begin(), checked.end(), fs::path(expected)), checked.end()) << expected;
    std::vector<std::string> faults;
    for (const fs::path& document : checked) {
        const std::vector<std::string> found = brokenLinks(root, document);
        faults.insert(faults.end(), found.begin(), found.end());
    }
    EXPECT_EQ(joined(faults), "");
}

TEST(Documentation, UsingDocumentsEveryOptionOfHelpAndNoOther) {
    const std::string help = helpText(298);
    ASSERT_EQ(helpOptions(help).count("--help"), 1u) << help;
    EXPECT_EQ(joined(optionMismatches(help, readText(sourcePath("docs/using.md")))), "");
}

struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files; // path under the root, text
    std::vector<std::string> faults;                         // brokenLinks of README.md
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class DocumentLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(DocumentLinks, FindsExactlyTheBrokenLinks) {
    const LinkCase& c = GetParam();
    const ScratchDir root("deferred-doc-links");
    for (const auto& [path, text] : c.files) {
        fs::create_directories((root.path / path).parent_path());
        std::ofstream(root.path / path) << text;
    }
    EXPECT_EQ(brokenLinks(root.path, "README.md"), c.faults);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentLinks,
    ::testing::Values(
        LinkCase{"MissingFile", {{"README.md", "See [the guide](docs/guide.md).\n"}},
                 {"README.md: link to 'docs/guide.md': no file docs/guide.md"}},
        LinkCase{"MissingPicture", {{"README.md", "![The scene](docs/scene.png)\n"}},
                 {"README.md: link to 'docs/scene.png': no file docs/scene.png"}},
        LinkCase{"MissingHeadingInAnotherFile",
                 {{"README.md", "[Keys](docs/using.md#keys)\n"}, {"docs/using.md", "# Using\n\n## Options\n"}},
                 {"README.md: link to 'docs/using.md#keys': no heading #keys in docs/using.md"}},
        LinkCase{"MissingHeadingInTheSameFile", {{"README.md", "# Title\n\nAs [below](#set-up).\n"}},
                 {"README.md: link to '#set-up': no heading #set-up in README.md"}},
        LinkCase{"HeadingOnlyInACodeBlock",
                 {{"README.md", "[Shell](#not-a-heading)\n\n```sh\n# not a heading\n```\n"}},
                 {"README.md: link to '#not-a-heading': no heading #not-a-heading in README.md"}},
        LinkCase{"GoodLinksOfEveryKind",
                 {{"README.md", "# deferred\n\n## Set-up\n\n[Set-up](#set-up), [files](docs/), "
                                "[source](docs/architecture.md#srcapp-and-its-tests), "
                                "[the second](docs/architecture.md#tables-1), [site](https://example.org/x.md#y), "
                                "[mail](mailto:a@b.c), [picture](docs/a.png#frag)\n"},
                  {"docs/architecture.md", "# Architecture\n\n### `src/app/` and its tests\n\n## Tables\n\n## Tables\n"},
                  {"docs/a.png", "PNG"}},
                 {}},
        LinkCase{"LinksInCodeAreNotLinks",
                 {{"README.md", "`[a](gone.md)` is code.\n\n```\n[b](gone.md)\n```\n"}}, {}}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(Documentation, OptionCheckNamesWhatEitherSideLacks) {
    const std::string help = "usage: x [--alpha N] [--beta]\n"
                             "  --alpha N   does a\n"
                             "               with --beta, more\n"
                             "  --beta      does b\n"
                             "  -v          verbose\n";
    const std::string usage = "# Using\n\n- **`--alpha N`** (or `--alpha=N`) does a.\n- **`-v`** verbose.\n"
                              "- **`--gamma`** does c.\n- `--` ends the options.\n- **`MODEL.obj`** is drawn.\n"
                              "```\n- **`--delta`** in a code block\n```\n";
    EXPECT_EQ(optionMismatches(help, usage),
              (std::vector<std::string>{"--beta is in --help but has no item \"- **`--beta`**\" in docs/using.md",
                                        "--gamma is documented in docs/using.md but not in --help"}));
}

} // namespace
