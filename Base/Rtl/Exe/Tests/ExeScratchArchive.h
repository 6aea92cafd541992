// ExeScratchArchive.h: what tests of the content readers run on: a fresh archive in its own folder under
// /tmp, on request the default archive with an interactive context made current; all of it undone and the
// folder removed at the end.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The archive path of a file id, as the readers name the files they load.
inline std::u16string ExeTestIdPath(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
}

class CExeScratchArchive {
public:
    CExeScratchArchive() = default;
    CExeScratchArchive(const CExeScratchArchive&) = delete;
    CExeScratchArchive& operator=(const CExeScratchArchive&) = delete;
    ~CExeScratchArchive() { Close(); }

    // The archive Test.dat in a new folder /tmp/<name>.XXXXXX. Call under ASSERT_NO_FATAL_FAILURE.
    void Open(const std::string& name) {
        std::string folder = "/tmp/" + name + ".XXXXXX";
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        m_folder = folder;
        const std::string path = m_folder + "/Test.dat";
        m_archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                                FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
    }
    // Open, then the archive as the default one and an interactive context made current.
    void OpenAsDefault(const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(Open(name));
        ArchiveSetDefault(m_archive);
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
    }
    // Undoes what the opening did: the context, the default archive, the archive and its folder. Call once
    // whatever still uses them is gone; the destructor calls it too.
    void Close() {
        if (m_context) {
            PropContextSet(nullptr);
            PropContextDestroy(m_context);
            m_context = nullptr;
            ArchiveSetDefault(nullptr);
        }
        if (m_archive) HandleClose(m_archive);
        m_archive = nullptr;
        if (!m_folder.empty()) {
            std::error_code error;
            std::filesystem::remove_all(m_folder, error);
            m_folder.clear();
        }
    }

    HArchive Archive() const { return m_archive; }

private:
    std::string m_folder;
    HArchive m_archive = nullptr;
    PropContext* m_context = nullptr;
};
