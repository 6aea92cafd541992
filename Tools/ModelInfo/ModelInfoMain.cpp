// ModelInfoMain.cpp: ThModelInfo, the model printer.
//   ThModelInfo ARCHIVE FILEID
// prints the sequences, action points, geosets and materials of the model FILEID of the archive ARCHIVE.
#include "Tools/ModelInfo/ModelInfo.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: ThModelInfo ARCHIVE FILEID\n");
        return 2;
    }
    char* end = nullptr;
    // Base 0 lets the id be decimal, hexadecimal with 0x, or octal with a leading 0: 0x10 is 16
    // and 010 is 8.
    const unsigned long fileId = strtoul(argv[2], &end, 0);
    // Refuses an empty argument, trailing characters, zero and ids above the limit. The range has
    // to be checked here, before the id is narrowed to 32 bits below.
    if (!*argv[2] || *end || !fileId || fileId > FILE_ID_MAX) {
        fprintf(stderr, "ThModelInfo: bad file id %s\n", argv[2]);
        return 2;
    }
    std::u16string path(argv[1], argv[1] + strlen(argv[1]));
    for (char16_t& ch : path)
        if (ch == u'/') ch = u'\\';
    unsigned error = 0;
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ, &error, nullptr);
    if (!archive) {
        fprintf(stderr, "ThModelInfo: cannot open the archive %s (code %u)\n", argv[1], error);
        return 1;
    }
    ArchiveSetDefault(archive);
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    wchar name[FILE_ID_PATH_CHARS];
    FileIdToPath((uint32_t)fileId, name);
    std::string text;
    const bool valid = ModelInfoPrint(name, &text);
    // The reason for a failure goes to stderr, so stdout carries nothing but a model's
    // description.
    fputs(text.c_str(), valid ? stdout : stderr);
    // Undone in reverse order: the context and the archive each stop being the current one before
    // they are destroyed or closed.
    PropContextSet(nullptr);
    PropContextDestroy(context);
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    return valid ? 0 : 1;
}
