// VqIniFuzz.cpp: the settings file Vq.ini on made-up files: the base names applied, host entries looked up.
//
// Input: the bytes of the settings file.
#include "Base/Services/DnsName.h"
#include "Vq/Main/VqIni.h"
#include "Fuzz/FuzzFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const std::string& Folder() { return FuzzFolder("VqIniFuzz"); }

} // namespace

int VqIniFuzzOneInput(const uint8_t* data, size_t size) {
    static unsigned s_run = 0;
    const std::string path = Folder() + std::to_string(++s_run) + ".ini";
    std::ofstream(path, std::ios::binary).write((const char*)data, (std::streamsize)size);
    const std::u16string wide(path.begin(), path.end());
    VqIniLoad(wide.c_str());
    wchar name[128];
    for (unsigned base = 0; base < DNS_BASES; ++base) {
        DnsNameBuild(base, u"auth", 1, 1, 128, name, 0);
        NetAddr addr;
        VqIniLookupHost(name, &addr, 6112);
    }
    NetAddr addr;
    VqIniLookupHost(u"host", &addr, 6112);
    VqIniGetString(u"Diag", u"Ping", u"");
    VqIniReset();
    remove(path.c_str());
    return 0;
}
