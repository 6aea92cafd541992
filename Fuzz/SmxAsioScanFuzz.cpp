// SmxAsioScanFuzz.cpp: the ASIO driver scan over a registry view built from the input: lines of
// "subkey|clsid|description|server" (a missing field leaves that value out). Every listed driver's name
// must be terminated inside its field, and names read back through every size must stay inside the size.
#include "Smx/src/SmxOutputAsio.h"

#include "Platform/Audio/PlatAsioFake.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts(1);
    for (char c : text)
        if (c == by)
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

} // namespace

int SmxAsioScanFuzzOneInput(const uint8_t* data, size_t size) {
    PlatAsioFakeView view;
    for (const std::string& line : Split(std::string((const char*)data, size), '\n')) {
        std::vector<std::string> f = Split(line, '|');
        if (f[0].empty() || f[0].find('\\') != std::string::npos) continue;
        PlatAsioFakeKey key = {PLAT_HKEY_LOCAL_MACHINE, "software\\asio\\" + f[0], {}};
        if (f.size() > 1) key.values.push_back({"clsid", f[1]});
        if (f.size() > 2 && !f[2].empty()) key.values.push_back({"description", f[2]});
        view.keys.push_back(key);
        if (f.size() > 3 && f[1].find('\\') == std::string::npos) {
            view.keys.push_back(
                {PLAT_HKEY_CLASSES_ROOT, "clsid\\" + f[1] + "\\InprocServer32", {{"", f[3]}}});
            view.files.push_back(f[3]);
        }
    }
    PlatAsioFakeInstall(view);
    {
        Smx::AsioDriverList list;
        int listed = 0;
        for (Smx::AsioDriverEntry* e = list.head; e; e = e->next, ++listed) {
            if (e->id != listed || memchr(e->name, 0, sizeof(e->name)) == nullptr) abort();
            for (int bytes = 0; bytes <= Smx::ASIO_NAME_CHARS + 1; ++bytes) {
                char name[Smx::ASIO_NAME_CHARS + 8];
                memset(name, 0x5A, sizeof(name));
                if (list.getName(e->id, name, bytes) != 0) abort();
                if (bytes > 0 && memchr(name, 0, size_t(bytes)) == nullptr) abort();
                if (name[bytes] != 0x5A) abort();
            }
        }
        if (listed != list.count) abort();
    }
    PlatAsioFakeUninstall();
    return 0;
}
