// PackText.h: the text tables (Texts/NN-Name.tsv, one a language) and the string files made from them, one
// set of file ids a language.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

constexpr unsigned PACK_TEXT_STRINGS_PER_FILE = 1024;
constexpr unsigned PACK_TEXT_FILES = 99; // string files of a language
constexpr unsigned PACK_TEXT_LANGUAGES = 18;
constexpr uint32_t PACK_TEXT_FILE_BASE = 610000;

// Languages 0..10 and 17 have string files.
bool PackTextLanguageHasFiles(unsigned language);
// File `file` (ids file x 1,024 onward) of a language.
uint32_t PackTextFileId(unsigned language, unsigned file);

// One line of a table: the text (placeholders and fix-ups as the text system reads them) and the note of
// where it shows.
struct PackTextRow {
    std::u16string text;
    std::string note;
};
using PackTextTable = std::map<uint32_t, PackTextRow>;

// A table: lines of "id<TAB>text<TAB>note" in UTF-8 ("\n" in a text is a line feed, "\\" a backslash); empty
// lines and lines starting with '#' are skipped. False with the reason (naming the line) and the table
// untouched when a line has no id or no text, names an id twice or beyond the string files, is not UTF-8,
// holds a control character, or has a '%' that is neither "%%" nor one of the placeholders %num1%..%num6%,
// %str1%..%str3%.
bool PackTextTableRead(std::istream& in, PackTextTable* table, std::string* reason);
// The language of a table's file name "NN-Name.tsv" (NN a language with string files); false for any other
// name.
bool PackTextTableLanguage(const std::string& fileName, unsigned* language);
// Every table of folder by language; false with the reason when one does not read, two name one language,
// or the English table (00) is missing.
bool PackTextTablesRead(const std::string& folder, std::map<unsigned, PackTextTable>* tables, std::string* reason);

// A made string file.
struct PackTextFile {
    uint32_t fileId;
    unsigned language;
    std::vector<uint8_t> bytes;
};
// The PACK_TEXT_FILES string files of every language with string files, English first: a language's own
// texts, English where its table has none (or it has no table). tables must hold English.
std::vector<PackTextFile> PackTextStringFiles(const std::map<unsigned, PackTextTable>& tables);
