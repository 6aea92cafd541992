// DnBloatGetTypeFuzz.cpp: any received file classified and bloated into a scratch archive, as the client
// bloats into its own: nothing crashes, the type is one of the table's, the types no client holds fail, and
// otherwise only a map the map refuses fails.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Vq/Download/DnBloat.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Archive {
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    std::string folder = "/tmp/DnBloatGetTypeFuzz.XXXXXX";
    Archive() {
        if (!mkdtemp(folder.data())) abort();
        const std::string path = folder + "/Fuzz.dat";
        archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                              FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive) abort();
        ArchiveSetDefault(archive);
        context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
    }
    // The archive must be closed before the process ends.
    ~Archive() {
        PropContextSet(nullptr);
        PropContextDestroy(context);
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

} // namespace

int DnBloatGetTypeFuzzOneInput(const uint8_t* data, size_t size) {
    static Archive s_archive;
    if (size > 1 << 20) return 0;
    const uint32_t type = DnBloatGetType((unsigned)size, data);
    if (type > DN_BLOAT_SOUND && type != DN_BLOAT_INVALID) abort();
    uint32_t failed = 7;
    std::vector<uint8_t> newData;
    DnBloatFile(1, (unsigned)size, data, &failed, &newData, nullptr);
    const bool mustFail = type == DN_BLOAT_SERVER_MAP || type == DN_BLOAT_INVALID;
    if (failed > 1 || (mustFail && !failed) || (!mustFail && failed && type != DN_BLOAT_MAP)) abort();
    return 0;
}
