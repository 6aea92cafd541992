// BenchTextArchive.h: what the text benchmarks share: a content archive in a scratch folder under $BENCH_DIR
// (or /tmp), set as the default one, whose string files 1..n the text cache reads as language 0, and the
// decoding of a coded string to its display text. One at a time; the benchmark's thread.
#pragma once

#include "Engine/Text/TextLocal.h"
#include "Tools/Pack/Pack.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

class CBenchTextArchive {
public:
    // Makes the folder as name.XXXXXX and the archive, and writes files[i] as string file i + 1 of perFile
    // strings each. Aborts when the folder or the archive cannot be made.
    CBenchTextArchive(const char* name, const std::vector<std::vector<PackString>>& files, unsigned perFile) {
        const char* base = getenv("BENCH_DIR");
        snprintf(m_folder, sizeof(m_folder), "%s/%s.XXXXXX", base ? base : "/tmp", name);
        if (!mkdtemp(m_folder)) abort();
        const std::string path = std::string(m_folder) + "/Text.dat";
        std::u16string wide(path.begin(), path.end());
        for (char16_t& ch : wide)
            if (ch == u'/') ch = u'\\';
        m_archive = ArchiveOpen(wide.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!m_archive) abort();
        ArchiveSetDefault(m_archive);
        TextContextReset();
        std::vector<std::u16string> paths(files.size());
        std::vector<const wchar*> pointers(files.size());
        for (unsigned i = 0; i < files.size(); ++i) {
            PackWriteArchiveFile(m_archive, i + 1, PackStringFile(files[i]));
            wchar buffer[FILE_ID_PATH_CHARS];
            FileIdToPath(i + 1, buffer);
            paths[i] = buffer;
            pointers[i] = paths[i].c_str();
        }
        TextSetDownloadFunc([](uint32_t) {}, perFile);
        TextSetLanguageFiles(0, (unsigned)files.size(), pointers.data());
    }
    ~CBenchTextArchive() {
        TextContextReset();
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        const std::string command = std::string("rm -rf ") + m_folder;
        if (system(command.c_str()) != 0) fprintf(stderr, "CBenchTextArchive: could not remove %s\n", m_folder);
    }
    CBenchTextArchive(const CBenchTextArchive&) = delete;
    CBenchTextArchive& operator=(const CBenchTextArchive&) = delete;

    // The display text of coded, the string files read on first use; empty when it never arrives.
    static std::u16string Decode(const wchar* coded) {
        Decoded out;
        TextDecode(coded, Keep, &out);
        for (unsigned i = 0; i < 100000 && !out.delivered; ++i) {
            TextUpdate(32);
            usleep(100);
        }
        if (!out.delivered) TextDecodeCancel(Keep, &out);
        return out.text;
    }

private:
    struct Decoded {
        std::u16string text;
        bool delivered = false;
    };
    static void Keep(void* param, const wchar* text) {
        Decoded* out = (Decoded*)param;
        out->text = text;
        out->delivered = true;
    }

    char m_folder[512];
    HArchive m_archive = nullptr;
};
