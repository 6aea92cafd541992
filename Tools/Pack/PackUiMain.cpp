// PackUiMain.cpp: ThPackUi, which makes the interface's start-up content (PackUi.h) at build time and writes
// it as a C++ source of read-only files for the test servers, with PeerStartupFiles (Net/Peers/PeerFile.h):
//   ThPackUi OUTPUT.cpp
#include "Tools/Pack/PackProgramData.h"
#include "Tools/Pack/PackUi.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: ThPackUi OUTPUT.cpp\n");
        return 2;
    }
    std::vector<PackUiFile> files;
    std::string error;
    if (!PackUiStartupFiles(&files, nullptr, &error)) {
        fprintf(stderr, "ThPackUi: %s\n", error.c_str());
        return 1;
    }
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
    return PackCloseSource(out);
}
