// PackUiMain.cpp: ThPackUi, which makes the interface's start-up content (PackUi.h) at build time and writes
// it as a C++ source of read-only files for the test servers, with PeerStartupFiles (Net/Peers/PeerFile.h),
// and the string files made from the text tables of TEXTS (PackText.h), with PeerTextFiles:
//   ThPackUi OUTPUT.cpp TEXTS
#include "Tools/Pack/PackProgramData.h"
#include "Tools/Pack/PackText.h"
#include "Tools/Pack/PackUi.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Orders byte strings by size, then by their bytes. Why not std::vector's own order: g++ 12's optimiser takes
// its comparison for a memcmp of an unbounded size (-Wstringop-overread), a false report.
struct BytesLess {
    bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
        if (a.size() != b.size()) return a.size() < b.size();
        return !a.empty() && memcmp(a.data(), b.data(), a.size()) < 0;
    }
};

// Why shared: a language without a table of its own, and every file without texts, has the same bytes.
void WriteTextFiles(FILE* out, const std::vector<PackTextFile>& texts) {
    std::map<std::vector<uint8_t>, size_t, BytesLess> arrays;
    fprintf(out, "\nnamespace {\n\n");
    for (const PackTextFile& file : texts)
        if (arrays.emplace(file.bytes, arrays.size()).second)
            PackWriteByteArray(out, "peerText" + std::to_string(arrays.size() - 1), file.bytes);
    fprintf(out, "\nconst PeerTextFile s_peerTextFiles[] = {\n");
    for (const PackTextFile& file : texts) {
        const size_t array = arrays.at(file.bytes);
        fprintf(out, "    {%u, {%u, s_peerText%zu, sizeof(s_peerText%zu), nullptr, 0}},\n", file.language, file.fileId,
                array, array);
    }
    fprintf(out, "};\n\n} // namespace\n\n");
    fprintf(out, "const PeerTextFile* PeerTextFiles(unsigned* count) {\n");
    fprintf(out, "    *count = sizeof(s_peerTextFiles) / sizeof(s_peerTextFiles[0]);\n");
    fprintf(out, "    return s_peerTextFiles;\n}\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: ThPackUi OUTPUT.cpp TEXTS\n");
        return 2;
    }
    std::vector<PackUiFile> files;
    std::string error;
    if (!PackUiStartupFiles(&files, nullptr, &error)) {
        fprintf(stderr, "ThPackUi: %s\n", error.c_str());
        return 1;
    }
    std::map<unsigned, PackTextTable> tables;
    if (!PackTextTablesRead(argv[2], &tables, &error)) {
        fprintf(stderr, "ThPackUi: %s\n", error.c_str());
        return 1;
    }
    const std::vector<PackTextFile> texts = PackTextStringFiles(tables);
    FILE* out = PackOpenSource("ThPackUi", argv[1]);
    if (!out) return 1;
    fprintf(out, "// Written by ThPackUi; do not edit.\n");
    fprintf(out, "#include \"Net/Peers/PeerFile.h\"\n\nnamespace {\n\n");
    for (const PackUiFile& file : files)
        PackWriteByteArray(out, "peerStartup" + std::to_string(file.fileId), file.bytes);
    fprintf(out, "\nconst PeerContentFile s_peerStartupFiles[] = {\n");
    for (const PackUiFile& file : files)
        fprintf(out, "    {%u, s_peerStartup%u, sizeof(s_peerStartup%u), nullptr, 0},\n", file.fileId, file.fileId,
                file.fileId);
    fprintf(out, "};\n\n} // namespace\n\n");
    fprintf(out, "const PeerContentFile* PeerStartupFiles(unsigned* count) {\n");
    fprintf(out, "    *count = sizeof(s_peerStartupFiles) / sizeof(s_peerStartupFiles[0]);\n");
    fprintf(out, "    return s_peerStartupFiles;\n}\n");
    WriteTextFiles(out, texts);
    return PackCloseSource(out);
}
