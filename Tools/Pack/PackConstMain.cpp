// PackConstMain.cpp: ThPackConst, which writes the constant tables' image (VqConst.dat) at build time as a
// C++ source of read-only bytes that the program compiles in, with ConstImageBuiltIn and
// ConstLoadBuiltInTables:
//   ThPackConst OUTPUT.cpp [IMAGE]
// Without IMAGE the image holds every table's placeholder rows but the font table's, which holds the fixture
// fonts (PackUi.h) whose glyph files the test servers hand out; with it, the given image (real data). Either
// is embedded once ConstLoadTables accepts it.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Tools/Pack/PackProgramData.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Const/ConstLoad.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Why: the loader says what is wrong with an image only in its Error lines.
unsigned PackConstPrintError(unsigned severity, const wchar* text) {
    if (severity < LOG_ERROR) return 0;
    char line[LOG_MAX_CHARS * 3 + 1];
    StrToUtf8(line, text, sizeof(line));
    fprintf(stderr, "ThPackConst: %s\n", line);
    return 0;
}

// Why checked here: a malformed image must fail the build, not every start of the program.
bool PackConstCheckImage(const char* name, const std::vector<uint8_t>& image) {
    LogAddHandler(PackConstPrintError);
    const bool valid = ConstLoadTables((unsigned)image.size(), image.data());
    LogRemoveHandler(PackConstPrintError);
    if (!valid) fprintf(stderr, "ThPackConst: %s is no valid table image\n", name);
    return valid;
}

bool PackConstReadImage(const char* path, std::vector<uint8_t>* image) {
    std::string bytes;
    if (!PackReadText(path, &bytes)) {
        fprintf(stderr, "ThPackConst: cannot read %s\n", path);
        return false;
    }
    image->assign(bytes.begin(), bytes.end());
    return PackConstCheckImage(path, *image);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: ThPackConst OUTPUT.cpp [IMAGE]\n");
        return 2;
    }
    std::vector<uint8_t> image;
    if (argc == 3) {
        if (!PackConstReadImage(argv[2], &image)) return 1;
    } else {
        TArray<uint8_t> fixture;
        PackUiConstImage(&fixture);
        image.assign(fixture.Ptr(), fixture.Ptr() + fixture.Count());
        if (!PackConstCheckImage("the fixture image", image)) return 1;
    }
    FILE* out = PackOpenSource("ThPackConst", argv[1]);
    if (!out) return 1;
    fprintf(out, "// Written by ThPackConst; do not edit.\n");
    fprintf(out, "#include \"Vq/Const/ConstLoad.h\"\n\nnamespace {\n\n");
    PackWriteByteArray(out, "constImage", image);
    fprintf(out, "\n} // namespace\n\nconst uint8_t* ConstImageBuiltIn(unsigned* bytes) {\n");
    fprintf(out, "    *bytes = sizeof(s_constImage);\n    return s_constImage;\n}\n\n");
    fprintf(out, "bool ConstLoadBuiltInTables() {\n");
    fprintf(out, "    return ConstLoadTables(sizeof(s_constImage), s_constImage);\n}\n");
    return PackCloseSource(out);
}
