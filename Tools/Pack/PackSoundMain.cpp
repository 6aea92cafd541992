// PackSoundMain.cpp: ThPackSound, which makes the content's sounds (PackSound.h) at build time, encodes them
// with lame and writes them as a C++ source of read-only files with PackSoundFile (PackSoundData.h):
//   ThPackSound OUTPUT.cpp
#include "Tools/Pack/PackProgramData.h"
#include "Tools/Pack/PackSound.h"
#include "Tools/Pack/PackSoundEncode.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: ThPackSound OUTPUT.cpp\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> files;
    for (unsigned i = 0; i < PACK_SOUNDS; ++i) {
        const PackSound sound = (PackSound)i;
        std::vector<uint8_t> file;
        std::string error;
        if (!PackSoundEncode(PackSoundPcm(sound), PACK_SOUND_RATE, std::string(argv[1]) + ".work", &file, &error)) {
            fprintf(stderr, "ThPackSound: %s: %s\n", PackSoundGetInfo(sound).symbol, error.c_str());
            return 1;
        }
        files.push_back(file);
    }
    FILE* out = PackOpenSource("ThPackSound", argv[1]);
    if (!out) return 1;
    fprintf(out, "// Written by ThPackSound; do not edit.\n");
    fprintf(out, "#include \"Tools/Pack/PackSoundData.h\"\n\n#include \"Base/Rtl/Assert.h\"\n\nnamespace {\n\n");
    for (unsigned i = 0; i < PACK_SOUNDS; ++i)
        PackWriteByteArray(out, std::string("sound") + PackSoundGetInfo((PackSound)i).symbol, files[i]);
    fprintf(out, "\nconst struct {\n    const uint8_t* data;\n    size_t bytes;\n} s_files[] = {\n");
    for (unsigned i = 0; i < PACK_SOUNDS; ++i) {
        const char* symbol = PackSoundGetInfo((PackSound)i).symbol;
        fprintf(out, "    {s_sound%s, sizeof(s_sound%s)},\n", symbol, symbol);
    }
    fprintf(out, "};\nstatic_assert(sizeof(s_files) / sizeof(s_files[0]) == PACK_SOUNDS);\n\n} // namespace\n\n");
    fprintf(out, "std::vector<uint8_t> PackSoundFile(PackSound sound) {\n");
    fprintf(out, "    ASSERT((unsigned)sound < PACK_SOUNDS);\n");
    fprintf(out, "    const auto& file = s_files[(unsigned)sound];\n");
    fprintf(out, "    return std::vector<uint8_t>(file.data, file.data + file.bytes);\n}\n");
    return PackCloseSource(out);
}
