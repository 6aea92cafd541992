// GrTextureTestFiles.h: an archive held in memory for the texture loaders: files by name (archive paths or
// disk paths) whose readiness the test steps (absent, not resident, resident), and small image files made
// with the image library's writers.
#pragma once

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTextureLocal.h"

#include "Base/Rtl/Exe/File.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

typedef std::vector<uint8_t> TexBytes;

class CGrTestFiles {
public:
    enum State { ABSENT, WAITING, RESIDENT };

    CGrTestFiles() {
        s_current = this;
        GrTextureSetFileProcs(&PROCS);
    }
    ~CGrTestFiles() {
        GrTextureSetFileProcs(nullptr);
        s_current = nullptr;
    }
    CGrTestFiles(const CGrTestFiles&) = delete;
    CGrTestFiles& operator=(const CGrTestFiles&) = delete;

    void Put(const std::u16string& name, TexBytes bytes, State state = RESIDENT) {
        m_files[name] = {std::move(bytes), state};
    }
    void SetState(const std::u16string& name, State state) { m_files[name].state = state; }
    // What a name that was never put opens as (a resident file of bytes); empty: such names are missing.
    void SetDefault(TexBytes bytes) { m_default = std::move(bytes); }
    void Remove(const std::u16string& name) { m_files.erase(name); }

    // The archive path of a file id.
    static std::u16string IdPath(uint32_t fileId) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, path);
        return path;
    }

    // An image file (DDS) of one colour (ARGB 8888) with levels levels (0: the full chain); another format
    // holds zero bytes.
    static TexBytes Image(uint32_t width, uint32_t height, uint32_t argb, unsigned levels = 1,
                          unsigned format = GR_FORMAT_ARGB_8888) {
        const Coord2u dims = {width, height};
        void** argbBits = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, levels, nullptr);
        const unsigned count = levels ? levels : ImgCalcLevelCount(dims);
        for (unsigned level = 0; level < count; ++level) {
            uint32_t* texel = (uint32_t*)argbBits[level];
            const uint64_t n =
                (uint64_t)(width >> level ? width >> level : 1) * (height >> level ? height >> level : 1);
            for (uint64_t i = 0; i < n; ++i) texel[i] = argb;
        }
        void** bits = ImgMemAlloc(format, dims, count, nullptr);
        if (format == GR_FORMAT_ARGB_8888)
            ImgBltConvert(bits, nullptr, format, nullptr, argbBits, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                          dims, count, 0, nullptr);
        else
            for (unsigned level = 0; level < count; ++level)
                memset(bits[level], 0, (size_t)ImgCalcFormatLevelSize(format, dims, level));
        ImgFileData data;
        GrImageEncode(&data, u"x.dds", bits, nullptr, format, dims, count);
        GrImageFree(argbBits);
        GrImageFree(bits);
        return TexBytes(data.Ptr(), data.Ptr() + data.Count());
    }

    // A cube-map file: six faces of one colour each (faceColour + face), levels levels.
    static TexBytes Cube(uint32_t side, unsigned levels, uint32_t faceColour = 0xFF102030) {
        TexBytes out;
        for (unsigned face = 0; face < 6; ++face) {
            TexBytes one = Image(side, side, faceColour + face, levels);
            if (!face) {
                out = one;
                continue;
            }
            out.insert(out.end(), one.begin() + 128, one.end());
        }
        const uint32_t caps2 = 0x200 | 0xFC00;
        memcpy(out.data() + 112, &caps2, 4);
        return out;
    }

    unsigned opens = 0, locks = 0;

private:
    struct Entry {
        TexBytes bytes;
        State state = ABSENT;
    };
    struct Open {
        std::u16string name;
    };

    static void* OpenFile(const wchar* path) {
        auto found = s_current->m_files.find(path);
        if (found == s_current->m_files.end() && !s_current->m_default.empty())
            found = s_current->m_files.emplace(path, Entry{s_current->m_default, RESIDENT}).first;
        if (found == s_current->m_files.end() || found->second.state == ABSENT) return nullptr;
        ++s_current->opens;
        return new Open{path};
    }
    static bool IsReady(void* file) {
        return s_current->m_files[static_cast<Open*>(file)->name].state == RESIDENT;
    }
    static const void* Lock(void* file, unsigned* bytes) {
        ++s_current->locks;
        const TexBytes& data = s_current->m_files[static_cast<Open*>(file)->name].bytes;
        *bytes = (unsigned)data.size();
        return data.data();
    }
    static void Unlock(void*, const void*) {}
    static void Close(void* file) { delete static_cast<Open*>(file); }

    static inline CGrTestFiles* s_current = nullptr;
    static inline const GrTextureFileProcs PROCS = {OpenFile, IsReady, Lock, Unlock, Close};
    std::map<std::u16string, Entry> m_files;
    TexBytes m_default;
};
