// PackMain.cpp: ThPack, the content-pack program.
//   ThPack strings ARCHIVE FILEID TEXTFILE [INDEX]
// writes the lines of TEXTFILE (UTF-8, one string per line, in text-id order) as the string file FILEID of
// the archive ARCHIVE (made when missing); the file holds the ids INDEX x 1,024 onward (INDEX 0 when left
// out), and the English game texts of those ids fill the lines left empty or missing;
//   ThPack fontrange ARCHIVE FILEID FIRST TERM CELLWIDTH CELLHEIGHT
// writes the glyph range file of the characters FIRST <= code < TERM in cells of that size, rendered from the
// user-interface face, as file FILEID;
//   ThPack map ARCHIVE FILEID
// stores the fixture map, stripped as the file servers deliver maps, as file FILEID (the client bloats it),
// and the models, textures and art it names (its skies, sea, shore, ground tile and water frames) as files
// FILEID + 1 to FILEID + 43;
//   ThPack model ARCHIVE FILEID
// stores the fixture model of the model tests, expanded, as file FILEID;
//   ThPack character ARCHIVE FILEID
// stores the character fixture, expanded, as file FILEID, with its texture and the health bar's and the
// target pointer's textures;
//   ThPack worldmap ARCHIVE
// stores the test world's art (chunk pictures, parchment and satellite tiles, the own overview image) and
// the world map layers' art; its table rows are PackWorldMapRows'.
//   ThPack books ARCHIVE
// stores the book windows' art, the fixture books' page pictures and cover, and the cipher book's model,
// expanded; the book rows are PackBookRows'.
//   ThPack quest ARCHIVE
// stores the completion display's models, expanded, at the file ids it plays them from, and the quest
// picture and the progress bars' border art.
//   ThPack guild ARCHIVE
// stores the guild pages' art (the tabard's emblem element and arrow buttons, the art of the emblems the
// fixture's emblem rows name, the services' icons) and the battle guide's entry icons; the emblem rows are
// PackGuildEmblemRows', the cape rows (naming the composite fixture's tabard art) PackGuildCapeRows'.
#include "Engine/Model/Tests/MdlPackWriter.h"
#include "Tools/FontGlyphs/FontGlyphRender.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackBook.h"
#include "Tools/Pack/PackCharacter.h"
#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackCompositeModels.h"
#include "Tools/Pack/PackGuildArt.h"
#include "Tools/Pack/PackQuest.h"
#include "Tools/Pack/PackWorldMap.h"
#include "Tools/Pack/PackZones.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// A number of the command line, decimal or 0x hex.
bool ParseNumber(const char* text, unsigned long* value) {
    char* end = nullptr;
    *value = strtoul(text, &end, 0);
    return *text && !*end;
}

bool ParseFileId(const char* text, unsigned long* fileId) {
    if (ParseNumber(text, fileId) && *fileId != 0 && *fileId <= FILE_ID_MAX) return true;
    fprintf(stderr, "ThPack: bad file id %s\n", text);
    return false;
}

// The archive at archivePath (made when missing); null when it cannot be opened, with the reason printed.
HArchive OpenArchive(const char* archivePath) {
    std::u16string path(archivePath, archivePath + strlen(archivePath));
    for (char16_t& ch : path)
        if (ch == u'/') ch = u'\\';
    unsigned error = 0;
    HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive) fprintf(stderr, "ThPack: cannot open the archive %s (code %u)\n", archivePath, error);
    return archive;
}

// Writes bytes as file fileId of the archive at archivePath (made when missing).
int WriteToArchive(const char* archivePath, uint32_t fileId, const std::vector<uint8_t>& bytes,
                   unsigned stream = 0) {
    HArchive archive = OpenArchive(archivePath);
    if (!archive) return 1;
    PackWriteArchiveStream(archive, fileId, stream, bytes);
    const bool flushed = ArchiveFlush(archive, true);
    HandleClose(archive);
    return flushed ? 0 : 1;
}

// The client lays its string files out this many text ids to a file.
constexpr unsigned PACK_MAIN_STRINGS_PER_FILE = 1024;

int Strings(const char* archivePath, const char* fileIdText, const char* textPath, const char* indexText) {
    unsigned long fileId = 0, index = 0;
    if (!ParseFileId(fileIdText, &fileId)) return 2;
    if (indexText && (!ParseNumber(indexText, &index) || index > 0xFFFFFFFFul / PACK_MAIN_STRINGS_PER_FILE)) {
        fprintf(stderr, "ThPack: bad string file index %s\n", indexText);
        return 2;
    }
    std::ifstream input(textPath);
    if (!input) {
        fprintf(stderr, "ThPack: cannot read %s\n", textPath);
        return 1;
    }
    std::vector<uint8_t> file;
    std::string reason;
    if (!PackStringFileFromLines(input, (unsigned)index, PACK_MAIN_STRINGS_PER_FILE, &file, &reason)) {
        fprintf(stderr, "ThPack: %s: %s\n", textPath, reason.c_str());
        return 1;
    }
    return WriteToArchive(archivePath, (uint32_t)fileId, file);
}

int FontRange(char** argv) {
    unsigned long fileId = 0, value[4];
    if (!ParseFileId(argv[3], &fileId)) return 2;
    for (unsigned i = 0; i < 4; ++i)
        if (!ParseNumber(argv[4 + i], &value[i]) || value[i] > 0xFFFF) {
            fprintf(stderr, "ThPack: bad number %s\n", argv[4 + i]);
            return 2;
        }
    std::vector<uint8_t> file;
    std::string error;
    if (!FontGlyphContentRange((unsigned)value[0], (unsigned)value[1], (unsigned)value[2], (unsigned)value[3],
                               &file, &error)) {
        fprintf(stderr, "ThPack: %s\n", error.c_str());
        return 2;
    }
    return WriteToArchive(argv[2], (uint32_t)fileId, file);
}

int Map(const char* archivePath, const char* fileIdText) {
    unsigned long fileId = 0;
    if (!ParseFileId(fileIdText, &fileId)) return 2;
    HArchive archive = OpenArchive(archivePath);
    if (!archive) return 1;
    std::string reason;
    const bool written = PackFixtureMap(archive, (uint32_t)fileId, &reason);
    if (!written) fprintf(stderr, "ThPack: %s\n", reason.c_str());
    const bool flushed = ArchiveFlush(archive, true);
    HandleClose(archive);
    return written ? (flushed ? 0 : 1) : 2;
}

// Runs store (which answers the exit code) with the archive at archivePath as the default archive, where the
// model expansion writes, then flushes the archive; 1 when it cannot be opened or flushed.
template <typename F> int InDefaultArchive(const char* archivePath, F store) {
    HArchive archive = OpenArchive(archivePath);
    if (!archive) return 1;
    ArchiveSetDefault(archive);
    const int result = store();
    ArchiveSetDefault(nullptr);
    const bool flushed = ArchiveFlush(archive, true);
    HandleClose(archive);
    return result ? result : flushed ? 0 : 1;
}

// The compressed fixture model as delivered (stream 0), and its expanded streams as the client makes them.
int Model(const char* archivePath, const char* fileIdText) {
    unsigned long fileId = 0;
    if (!ParseFileId(fileIdText, &fileId)) return 2;
    return InDefaultArchive(archivePath, [&] {
        if (PackModelFile((uint32_t)fileId, MdlPackedFixtureModel())) return 0;
        fprintf(stderr, "ThPack: the fixture model did not expand\n");
        return 1;
    });
}

// The character fixture the same way, with the textures the character views draw it with.
int Character(const char* archivePath, const char* fileIdText) {
    unsigned long fileId = 0;
    if (!ParseFileId(fileIdText, &fileId)) return 2;
    return InDefaultArchive(archivePath, [&] {
        std::string reason;
        if (PackCharacter((uint32_t)fileId, &reason)) return 0;
        fprintf(stderr, "ThPack: %s\n", reason.c_str());
        return 1;
    });
}

// The composite fixture: the composite data file, the textures of its parts with their reduced copies and
// its model files.
int Composites(const char* archivePath) {
    return InDefaultArchive(archivePath, [&] {
        std::string reason;
        if (PackCpsFixture(nullptr, &reason) && PackCpsModels(nullptr, &reason)) return 0;
        fprintf(stderr, "ThPack: %s\n", reason.c_str());
        return 1;
    });
}

// The completion display's models and the quest and mission HUD's art.
int Quest(const char* archivePath) {
    return InDefaultArchive(archivePath, [&] {
        std::string reason;
        if (PackQuestContent(&reason)) return 0;
        fprintf(stderr, "ThPack: %s\n", reason.c_str());
        return 1;
    });
}

// The books' art and the cipher book's model.
int Books(const char* archivePath) {
    return InDefaultArchive(archivePath, [&] {
        std::string reason;
        if (PackWriteBooks(&reason)) return 0;
        fprintf(stderr, "ThPack: %s\n", reason.c_str());
        return 1;
    });
}

// The guild pages' and the battle guide's art.
int Guild(const char* archivePath) {
    return InDefaultArchive(archivePath, [&] {
        std::string reason;
        if (PackWriteGuildArt(&reason)) return 0;
        fprintf(stderr, "ThPack: %s\n", reason.c_str());
        return 1;
    });
}

// The test world's art.
int WorldMap(const char* archivePath) {
    HArchive archive = OpenArchive(archivePath);
    if (!archive) return 1;
    std::string reason;
    const bool written = PackWriteWorldMap(archive, &reason);
    if (!written) fprintf(stderr, "ThPack: %s\n", reason.c_str());
    const bool flushed = ArchiveFlush(archive, true);
    HandleClose(archive);
    return written && flushed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "strings")
        return Strings(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
    if (argc == 8 && std::string(argv[1]) == "fontrange") return FontRange(argv);
    if (argc == 4 && std::string(argv[1]) == "map") return Map(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "model") return Model(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "character") return Character(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "composites") return Composites(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "worldmap") return WorldMap(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "books") return Books(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "quest") return Quest(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "guild") return Guild(argv[2]);
    fprintf(stderr, "usage: ThPack strings ARCHIVE FILEID TEXTFILE [INDEX]\n"
                    "       ThPack fontrange ARCHIVE FILEID FIRST TERM CELLWIDTH CELLHEIGHT\n"
                    "       ThPack map ARCHIVE FILEID\n"
                    "       ThPack model ARCHIVE FILEID\n"
                    "       ThPack character ARCHIVE FILEID\n"
                    "       ThPack composites ARCHIVE\n"
                    "       ThPack worldmap ARCHIVE\n"
                    "       ThPack books ARCHIVE\n"
                    "       ThPack quest ARCHIVE\n"
                    "       ThPack guild ARCHIVE\n");
    return 2;
}
