// ParamFuzz.cpp: the command line with a made-up response file: the parse, the password's forms and the
// three accessors over every id.
//
// Input: the response file's text as UTF-16 little-endian (a byte-order mark is put in front).
#include "Vq/Param/Param.h"
#include "Vq/Param/ParamLocal.h"
#include "Fuzz/FuzzFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const std::string& Folder() { return FuzzFolder("ParamFuzz"); }

bool ReadLine(char* dest, unsigned bytes) {
    if (bytes) dest[0] = 0;
    return false;
}

} // namespace

int ParamFuzzOneInput(const uint8_t* data, size_t size) {
    static unsigned s_run = 0;
    const std::string path = Folder() + std::to_string(++s_run) + ".rsp";
    {
        std::ofstream file(path, std::ios::binary);
        file.write("\xFF\xFE", 2);
        file.write((const char*)data, (std::streamsize)size);
    }
    ParamResetForTest();
    ParamSetReadLine(ReadLine);
    const std::u16string text = u"-log @\"" + std::u16string(path.begin(), path.end()) + u"\" -windowed";
    ParamParseText(text.c_str());
    for (uint32_t id = PARAM_FLAG_FIRST; id < PARAM_FLAGS; ++id) ParamGetFlag(id);
    for (uint32_t id = PARAM_STRING_FIRST; id < PARAM_STRING_FIRST + PARAM_STRINGS; ++id) ParamGetString(id);
    for (uint32_t id = PARAM_VALUE_FIRST; id < PARAM_VALUE_FIRST + PARAM_VALUES; ++id) ParamGetValue(id);
    ParamWipePassword();
    remove(path.c_str());
    return 0;
}
