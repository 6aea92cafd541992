// CmdParserFuzz.cpp: the command-line parser on made-up text, given directly and as a response file read
// through the file layer, with every kind of option and positional argument in its table.
//
// Input: the bytes of a response file (UTF-16 when it starts with a byte-order mark).
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/CmdParser.h"
#include "Fuzz/FuzzFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const CmdParserDef s_options[] = {
    {CMD_TYPE_INT, u"fps", 1},
    {CMD_TYPE_SWITCH, u"windowed", 2},
    {CMD_TYPE_SWITCH | CMD_FLAG_INVERT, u"sound", 3},
    {CMD_TYPE_STRING, u"character", 4},
    {CMD_TYPE_STRING | CMD_FLAG_SECRET, u"password", 5},
    {CMD_TYPE_UNSIGNED, u"port", 6},
    {CMD_TYPE_FLOAT, u"scale", 7},
    {CMD_TYPE_SWITCH | CMD_FLAG_CASE_SENSITIVE, u"X", 8},
    {CMD_POSITIONAL_OPTIONAL | CMD_TYPE_STRING, nullptr, 9},
    {CMD_POSITIONAL_REQUIRED | CMD_TYPE_INT, nullptr, 10},
};

const std::string& Folder() { return FuzzFolder("CmdParserFuzz"); }

void CheckError(const wchar* message, unsigned code, const wchar* text, const wchar* text2, void*) {
    ASSERT(message && text && code <= CMD_ERROR_TOO_MANY);
    ASSERT((code == CMD_ERROR_INVALID_VALUE) == (text2 != nullptr));
}

int AcceptSome(const wchar* token, void*) {
    return token[0] & 1;
}

void Parse(const wchar* text) {
    HCmdParser parser = CmdParserCreate(s_options, sizeof(s_options) / sizeof(s_options[0]));
    CmdParserParse(parser, AcceptSome, CheckError, text, nullptr);
    CmdParserGet(parser, 1);
    CmdParserGetString(parser, 4);
    CmdParserGetFloat(parser, 7);
    HandleClose(parser);
}

} // namespace

int CmdParserFuzzOneInput(const uint8_t* data, size_t size) {
    // The bytes as UTF-16 text, given directly.
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text += (char16_t)(data[i] | data[i + 1] << 8);
    Parse(text.c_str());

    // And as a response file. Why a new name each time: the file layer shares an object per path.
    static unsigned s_run = 0;
    const std::string path = Folder() + std::to_string(++s_run) + ".rsp";
    std::ofstream(path, std::ios::binary).write((const char*)data, (std::streamsize)size);
    const std::u16string at = u"\"@" + std::u16string(path.begin(), path.end()) + u"\"";
    Parse(at.c_str());
    remove(path.c_str());
    return 0;
}
