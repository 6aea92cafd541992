// MdlBenchWorld.h: what a model benchmark runs in: a scratch archive as the default one, an interactive
// property context and a device on the recording graphics back end. Hold it as a fixture's first member, so
// that it is made before and closed after everything the fixture builds on it.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Model.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

struct MdlBenchWorld {
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    HGrDevice device = nullptr;
    std::string folder; // the scratch folder the archive lies in

    explicit MdlBenchWorld(const char* name) {
        const char* dir = getenv("BENCH_DIR");
        folder = std::string(dir ? dir : "/tmp") + "/" + name + ".XXXXXX";
        if (!mkdtemp(folder.data())) abort();
        const std::string archivePath = folder + "/Bench.dat";
        archive = ArchiveOpen(std::u16string(archivePath.begin(), archivePath.end()).c_str(),
                              FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive) abort();
        ArchiveSetDefault(archive);
        context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
        DdiRecordInstall();
        device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    }

    // The archive must be closed before the process ends.
    ~MdlBenchWorld() {
        ModelShutdown();
        HandleClose(device);
        PropContextSet(nullptr);
        PropContextDestroy(context);
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // Stores a written model file as the expanded stream of `fileId` in the scratch archive and gives the
    // path a model is created from.
    static void StoreModel(uint32_t fileId, const std::vector<uint8_t>& file,
                           wchar (&path)[FILE_ID_PATH_CHARS]) {
        HFile out = FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        if (!out) abort();
        FileWrite(out, file.data(), (unsigned)file.size());
        HandleClose(out);
        FileIdToPath(fileId, path);
    }

    MdlBenchWorld(const MdlBenchWorld&) = delete;
    MdlBenchWorld& operator=(const MdlBenchWorld&) = delete;
};
