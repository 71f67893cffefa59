// The English language file against the registration table: a [Varnel]
// section (the table's name) that translates the filter's name and every item
// by the names the table gives them, each once, and nothing else. The host
// keys the translations on those names, so a label renamed in the table and
// not here would show untranslated.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/auf2/filter_table.h"

namespace {

using namespace varnel::auf2;

// UTF-16 as UTF-8; the table's strings lie in the Basic Multilingual Plane.
std::string utf8_of(const char16_t* text) {
    std::string out;
    for (; *text; ++text) {
        const char16_t c = *text;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The file's lines as (section, key, value), and the lines that are neither
// a section nor a translation.
struct LANGUAGE_FILE {
    std::vector<std::vector<std::string>> entries;
    std::vector<std::string> stray_lines;
};

LANGUAGE_FILE parse(std::istream& in) {
    LANGUAGE_FILE file;
    std::string section, line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const size_t equals = line.find('=');
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (equals != std::string::npos && equals > 0 && !section.empty()) {
            file.entries.push_back({section, line.substr(0, equals), line.substr(equals + 1)});
        } else {
            file.stray_lines.push_back(line);
        }
    }
    return file;
}

std::vector<std::string> table_names() {
    const FILTER_PLUGIN_TABLE* table = GetFilterPluginTable();
    std::vector<std::string> names = {utf8_of(table->name)};
    for (void** item = table->items; *item; ++item) {
        // Every item starts with its type and its name.
        names.push_back(utf8_of(static_cast<const FILTER_ITEM_CHECK*>(*item)->name));
    }
    return names;
}

TEST(EnglishLanguageFile, TranslatesTheTablesNameAndEveryItemOnce) {
    std::ifstream in(VARNEL_ENGLISH_LANGUAGE_FILE);
    ASSERT_TRUE(in) << VARNEL_ENGLISH_LANGUAGE_FILE;
    const LANGUAGE_FILE file = parse(in);
    EXPECT_TRUE(file.stray_lines.empty()) << file.stray_lines.front();

    const std::vector<std::string> names = table_names();
    ASSERT_EQ(names.size(), 6u);  // the name, four sliders and the check
    std::map<std::string, int> translated;
    for (const std::vector<std::string>& entry : file.entries) {
        EXPECT_EQ(entry[0], names[0]) << "a section other than the table's name";
        EXPECT_FALSE(entry[2].empty()) << entry[1] << " has no translation";
        for (const unsigned char c : entry[2])
            EXPECT_LT(c, 0x80) << entry[1] << ": the English text is ASCII";
        ++translated[entry[1]];
    }
    for (const std::string& name : names)
        EXPECT_EQ(translated[name], 1) << name;
    EXPECT_EQ(translated.size(), names.size()) << "a key the table does not have";
}

TEST(EnglishLanguageFile, ParserTellsTheFaultsApart) {
    std::istringstream in("stray\n[Varnel]\n輝度=Luma\n=x\n");
    const LANGUAGE_FILE file = parse(in);
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_EQ(file.entries[0], (std::vector<std::string>{"Varnel", "輝度", "Luma"}));
    EXPECT_EQ(file.stray_lines, (std::vector<std::string>{"stray", "=x"}));
}

}  // namespace
