// PackMain.cpp: ThPack, the content-pack program.
//   ThPack strings ARCHIVE FILEID TEXTFILE
// writes the lines of TEXTFILE (UTF-8, one string per line, in text-id order) as the string file FILEID of
// the archive ARCHIVE (made when missing).
#include "Tools/Pack/Pack.h"

#include "Base/Rtl/Utf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

bool FromUtf8(const std::string& line, std::u16string* out) {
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

int Strings(const char* archivePath, const char* fileIdText, const char* textPath) {
    char* end = nullptr;
    const unsigned long fileId = strtoul(fileIdText, &end, 0);
    if (!*fileIdText || *end || fileId == 0 || fileId > FILE_ID_MAX) {
        fprintf(stderr, "ThPack: bad file id %s\n", fileIdText);
        return 2;
    }
    std::ifstream input(textPath);
    if (!input) {
        fprintf(stderr, "ThPack: cannot read %s\n", textPath);
        return 1;
    }
    std::vector<PackString> strings;
    std::string line;
    for (unsigned number = 1; std::getline(input, line); ++number) {
        PackString string;
        if (!FromUtf8(line, &string.text)) {
            fprintf(stderr, "ThPack: %s:%u is not UTF-8\n", textPath, number);
            return 1;
        }
        for (char16_t ch : string.text) {
            if (ch < 10) {
                fprintf(stderr, "ThPack: %s:%u holds a control character\n", textPath, number);
                return 1;
            }
        }
        strings.push_back(string);
    }
    std::u16string path(archivePath, archivePath + strlen(archivePath));
    for (char16_t& ch : path)
        if (ch == u'/') ch = u'\\';
    unsigned error = 0;
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) {
        fprintf(stderr, "ThPack: cannot open the archive %s (code %u)\n", archivePath, error);
        return 1;
    }
    PackWriteArchiveFile(archive, (uint32_t)fileId, PackStringFile(strings));
    const bool flushed = ArchiveFlush(archive, true);
    HandleClose(archive);
    return flushed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "strings") return Strings(argv[2], argv[3], argv[4]);
    fprintf(stderr, "usage: ThPack strings ARCHIVE FILEID TEXTFILE\n");
    return 2;
}
