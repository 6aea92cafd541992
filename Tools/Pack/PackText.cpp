// PackText.cpp: reads the text tables and makes each language's string files from them.
#include "Tools/Pack/PackText.h"

#include "Tools/Pack/Pack.h"

#include "Base/Rtl/Utf.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Turns tab-separated text tables into numbered string files for each language, in two stages.
// PackTextTablesRead picks the tables of a folder by file name and has PackTextTableRead parse
// each into a map from text id to row; PackTextStringFiles then cuts the id range into files of
// 1,024 strings. Both readers fill a local map and move it to the caller only on success, so a
// failure leaves the caller's map as it was and explains itself in *reason. The second stage needs
// table 0, which a successful first stage guarantees.
constexpr const char16_t* PACK_TEXT_PLACEHOLDERS[] = {u"num1", u"num2", u"num3", u"num4", u"num5",
                                                       u"num6", u"str1", u"str2", u"str3"};

// Returns false in every case, so a check can set the reason and fail in one statement.
bool PackTextFail(std::string* reason, unsigned line, const std::string& what) {
    *reason = "line " + std::to_string(line) + ": " + what;
    return false;
}

// The text of a cell: UTF-8 to UTF-16 with "\n" a line feed and "\\" a backslash; false when not UTF-8.
bool PackTextDecode(const std::string& cell, std::u16string* out) {
    out->clear();
    for (size_t at = 0; at < cell.size();) {
        // A backslash before any other character, or at the end of the cell, is kept as an
        // ordinary character.
        if (cell[at] == '\\' && at + 1 < cell.size() && (cell[at + 1] == 'n' || cell[at + 1] == '\\')) {
            out->push_back(cell[at + 1] == 'n' ? u'\n' : u'\\');
            at += 2;
            continue;
        }
        uint32_t codePoint;
        const int used = Utf8Decode(cell.data() + at, (unsigned)(cell.size() - at), &codePoint);
        if (used <= 0) return false;
        at += (unsigned)used;
        // Two units are enough: a code point above 0xFFFF becomes a surrogate pair.
        wchar units[2];
        const unsigned count = Utf16Encode(codePoint, units);
        out->append(units, units + count);
    }
    return true;
}

// Why checked: the text system drops what follows a '%' it does not know, so a mistyped placeholder would
// silently cut a translated text short.
bool PackTextPlaceholdersValid(const std::u16string& text) {
    for (size_t at = text.find(u'%'); at != std::u16string::npos; at = text.find(u'%', at)) {
        if (at + 1 < text.size() && text[at + 1] == u'%') {
            // Steps over both signs, or the second would be taken for the start of a placeholder:
            // "%%%num1%" is one "%%" and then a placeholder at 2.
            at += 2;
            continue;
        }
        bool known = false;
        // The 4, + 5 and + 6 here rely on every listed name having four characters: in "%num1%"
        // the name is at 1..4 and the closing '%' at 5.
        for (const char16_t* name : PACK_TEXT_PLACEHOLDERS)
            known = known || (text.compare(at + 1, 4, name) == 0 && at + 5 < text.size() && text[at + 5] == u'%');
        if (!known) return false;
        at += 6;
    }
    return true;
}

bool PackTextParseLine(const std::string& line, unsigned number, uint32_t* id, PackTextRow* row,
                       std::string* reason) {
    const size_t tab = line.find('\t');
    // Without a tab this takes the whole line, so a lone "12" passes the id checks and is reported
    // as a text that is missing.
    const std::string idCell = line.substr(0, tab);
    // Nine digits stay below 2^32 and digits alone rule out signs and spaces, so stoul below
    // neither throws nor overflows.
    if (idCell.empty() || idCell.size() > 9 || idCell.find_first_not_of("0123456789") != std::string::npos)
        return PackTextFail(reason, number, "no text id at the start");
    *id = (uint32_t)std::stoul(idCell);
    // The limit is 99 x 1,024 = 101,376, so the last usable id is 101,375.
    if (*id >= PACK_TEXT_FILES * PACK_TEXT_STRINGS_PER_FILE)
        return PackTextFail(reason, number, "text id " + idCell + " lies beyond the string files");
    if (tab == std::string::npos) return PackTextFail(reason, number, "text " + idCell + " has no text");
    const size_t noteTab = line.find('\t', tab + 1);
    const std::string textCell = line.substr(tab + 1, noteTab == std::string::npos ? noteTab : noteTab - tab - 1);
    row->note = noteTab == std::string::npos ? "" : line.substr(noteTab + 1);
    if (!PackTextDecode(textCell, &row->text)) return PackTextFail(reason, number, "not UTF-8");
    if (row->text.empty()) return PackTextFail(reason, number, "text " + idCell + " has no text");
    // A line feed can only come from the "\n" escape, since the reader has already split the input
    // at real ones.
    for (char16_t ch : row->text)
        if (ch < 32 && ch != u'\n') return PackTextFail(reason, number, "a control character");
    if (!PackTextPlaceholdersValid(row->text))
        return PackTextFail(reason, number, "a '%' that is no placeholder (%num1%..%num6%, %str1%..%str3%, %%)");
    return true;
}

} // namespace

bool PackTextLanguageHasFiles(unsigned language) {
    return language <= 10 || language == 17;
}

// Language 2, file 5 gives 610000 + 2 x 99 + 5 = 610203; the ranges of two languages stay apart as
// long as file is below 99.
uint32_t PackTextFileId(unsigned language, unsigned file) {
    return PACK_TEXT_FILE_BASE + language * PACK_TEXT_FILES + file;
}

bool PackTextTableRead(std::istream& in, PackTextTable* table, std::string* reason) {
    PackTextTable read;
    std::string line;
    // Skipped lines count too, so the number in a reason matches the line in an editor.
    for (unsigned number = 1; std::getline(in, line); ++number) {
        // Must come before the empty check, or a blank line ending in CR LF would be parsed as a
        // row.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        uint32_t id = 0;
        PackTextRow row;
        if (!PackTextParseLine(line, number, &id, &row, reason)) return false;
        if (!read.emplace(id, std::move(row)).second)
            return PackTextFail(reason, number, "text id " + std::to_string(id) + " is given twice");
    }
    *table = std::move(read);
    return true;
}

bool PackTextTableLanguage(const std::string& fileName, unsigned* language) {
    // Eight characters are "NN-", a name of at least one character and ".tsv"; testing the size
    // first keeps the indexing in range.
    if (fileName.size() < 8 || fileName[2] != '-' || fileName.substr(fileName.size() - 4) != ".tsv") return false;
    if (fileName[0] < '0' || fileName[0] > '9' || fileName[1] < '0' || fileName[1] > '9') return false;
    const unsigned number = (unsigned)(fileName[0] - '0') * 10 + (unsigned)(fileName[1] - '0');
    if (number >= PACK_TEXT_LANGUAGES || !PackTextLanguageHasFiles(number)) return false;
    *language = number;
    return true;
}

bool PackTextTablesRead(const std::string& folder, std::map<unsigned, PackTextTable>* tables, std::string* reason) {
    std::map<unsigned, PackTextTable> read;
    std::error_code error;
    // A folder that cannot be opened gives an empty loop here, and the check of error after it
    // reports why.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        unsigned language = 0;
        if (!PackTextTableLanguage(name, &language)) continue;
        // A stream that opened still tests true after a bad row, which is how the reason tells a
        // parse failure from an unreadable file.
        std::ifstream in(entry.path(), std::ios::binary);
        PackTextTable table;
        if (!in || !PackTextTableRead(in, &table, reason)) {
            *reason = name + ": " + (in ? *reason : "cannot be read");
            return false;
        }
        if (!read.emplace(language, std::move(table)).second) {
            *reason = name + ": a second table of language " + std::to_string(language);
            return false;
        }
    }
    if (error) {
        *reason = folder + ": " + error.message();
        return false;
    }
    if (!read.count(0)) {
        *reason = folder + ": no English table (00-English.tsv)";
        return false;
    }
    *tables = std::move(read);
    return true;
}

// Files come out by ascending language, then file number: 12 languages x 99 files = 1,188 entries,
// including files without a single text.
std::vector<PackTextFile> PackTextStringFiles(const std::map<unsigned, PackTextTable>& tables) {
    std::vector<PackTextFile> files;
    const PackTextTable& english = tables.at(0);
    for (unsigned language = 0; language < PACK_TEXT_LANGUAGES; ++language) {
        if (!PackTextLanguageHasFiles(language)) continue;
        const auto own = tables.find(language);
        for (unsigned file = 0; file < PACK_TEXT_FILES; ++file) {
            // A slot that neither table fills keeps its default PackString, so that the strings
            // after it hold their positions: id 2053 is slot 5 of file 2.
            std::vector<PackString> strings(PACK_TEXT_STRINGS_PER_FILE);
            for (unsigned i = 0; i < PACK_TEXT_STRINGS_PER_FILE; ++i) {
                const uint32_t id = file * PACK_TEXT_STRINGS_PER_FILE + i;
                const PackTextRow* row = nullptr;
                if (own != tables.end() && own->second.count(id)) row = &own->second.at(id);
                else if (english.count(id)) row = &english.at(id);
                if (row) strings[i].text = row->text;
            }
            files.push_back({PackTextFileId(language, file), language, PackStringFile(strings)});
        }
    }
    return files;
}
