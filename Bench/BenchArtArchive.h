// BenchArtArchive.h: a scratch archive holding the given flat art (or none: files absent, as before their
// download), made the default archive for the benchmark's run (the controls read their art from it), under
// $BENCH_DIR (or /tmp).
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Tools/Pack/Pack.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class CBenchArtArchive {
public:
    // Aborts when the folder or the archive cannot be made; a piece of art that cannot be written is kept
    // as Error() for the benchmark to skip with.
    template <size_t N> CBenchArtArchive(const char* name, const PackFlatArtDesc (&art)[N]) : CBenchArtArchive(name) {
        std::string error;
        for (const PackFlatArtDesc& each : art)
            if (!PackWriteFlatArt(m_archive, each, &error)) m_error = error;
    }
    // An empty archive.
    explicit CBenchArtArchive(const char* name) {
        const char* base = getenv("BENCH_DIR");
        m_folder = std::string(base ? base : "/tmp") + "/" + name + ".XXXXXX";
        if (!mkdtemp(m_folder.data())) abort();
        const std::string path = m_folder + "/Art.dat";
        m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!m_archive) abort();
        ArchiveSetDefault(m_archive);
    }
    ~CBenchArtArchive() {
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    CBenchArtArchive(const CBenchArtArchive&) = delete;
    CBenchArtArchive& operator=(const CBenchArtArchive&) = delete;

    const std::string& Error() const { return m_error; }

private:
    std::string m_folder;
    HArchive m_archive = nullptr;
    std::string m_error;
};
