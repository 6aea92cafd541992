// PackStringText.cpp: a string file from a text file's lines, with the English game texts of the fixture
// content filling the ids the lines leave empty (ThPack strings, and so a local run's content).
#include "Tools/Pack/Pack.h"

#include "Base/Rtl/Utf.h"

namespace {

bool PackStringTextFromUtf8(const std::string& line, std::u16string* out) {
    out->clear();
    for (unsigned at = 0; at < line.size();) {
        uint32_t codePoint;
        const int used = Utf8Decode(line.data() + at, (unsigned)(line.size() - at), &codePoint);
        if (used <= 0) return false;
        at += (unsigned)used;
        wchar units[2];
        const unsigned count = Utf16Encode(codePoint, units);
        out->append(units, units + count);
    }
    return true;
}

} // namespace

bool PackStringFileFromLines(std::istream& lines, unsigned file, unsigned stringsPerFile,
                             std::vector<uint8_t>* out, std::string* reason) {
    std::vector<PackString> strings;
    std::string line;
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        PackString string;
        if (!PackStringTextFromUtf8(line, &string.text)) {
            *reason = "line " + std::to_string(number) + " is not UTF-8";
            return false;
        }
        for (char16_t ch : string.text) {
            if (ch < 10) {
                *reason = "line " + std::to_string(number) + " holds a control character";
                return false;
            }
        }
        strings.push_back(string);
    }
    // A line's own text wins; the game texts only fill what the lines leave empty, so a translated or edited
    // text file keeps its words.
    const std::vector<PackString> game = PackEnglishGameTextFile(file, stringsPerFile);
    size_t used = 0;
    for (size_t i = 0; i < game.size(); ++i)
        if (!game[i].text.empty()) used = i + 1;
    if (strings.size() < used) strings.resize(used);
    for (size_t i = 0; i < used; ++i)
        if (strings[i].text.empty()) strings[i].text = game[i].text;
    *out = PackStringFile(strings);
    return true;
}
