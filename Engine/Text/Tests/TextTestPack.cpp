// TextTestPack.cpp: fixture content for tests of localised text.
#include "Engine/Text/Tests/TextTestPack.h"

#include "Base/Os/Tests/ExeTestSupport.h"

#include <gtest/gtest.h>

// Keeps packed string files in memory and acts as the download side of the text cache. AddFile and
// AddRawFile store bytes under a file id, Register gives the cache the matching paths and the
// Download callback, and a request then writes the file into the temporary archive, at once or
// after a countdown that Pump runs. Files must be added before Register, which reads the count per
// language. Download gets no owner pointer and works through s_current, so one pack at a time can
// be in use.
CTextTestPack* CTextTestPack::s_current;

CTextTestPack::CTextTestPack(unsigned stringsPerFile, unsigned delayPolls)
    : m_stringsPerFile(stringsPerFile), m_delayPolls(delayPolls) {
    EXPECT_TRUE(m_folder.Ok());
    unsigned error = 0;
    m_archive =
        ArchiveOpen(m_folder.Wide("Text.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    EXPECT_NE(m_archive, nullptr) << error;
    ArchiveSetDefault(m_archive);
    // TextSetLanguageFiles asserts that a language has no files yet, so a context left from an
    // earlier test would stop Register.
    TextContextReset();
    s_current = this;
}

CTextTestPack::~CTextTestPack() {
    TextContextReset(); // closes the files the cache holds open
    for (HFile file : m_resident) HandleClose(file);
    s_current = nullptr;
    ArchiveSetDefault(nullptr);
    if (m_archive) HandleClose(m_archive);
    ExeTestStopPool();
}

void CTextTestPack::AddFile(unsigned language, const std::vector<PackString>& strings) {
    std::vector<PackString> full = strings;
    // Pads or cuts the list to exactly m_stringsPerFile records, because the cache expects one
    // record for each id of a file.
    full.resize(m_stringsPerFile);
    AddRawFile(language, PackStringFile(full));
}

void CTextTestPack::AddRawFile(unsigned language, const std::vector<uint8_t>& bytes) {
    // The old count is the index of the new file: the second German file (language 3) gets 1 + 3 *
    // 64 + 1 = 194.
    m_files[FileId(language, m_fileCount[language]++)] = bytes;
}

void CTextTestPack::AddStandard() {
    const PackString secure = {u"Secret %num1%", FIXTURE_KEY};
    AddFile(LANGUAGE_ENGLISH, {{u"%str1%"},
                               {u"%num1% apple[s]"},
                               {u"[an] %str1%"},
                               {u"%str1% and %str2%"},
                               secure,
                               {u"%str1%%str1%"}});
    AddFile(LANGUAGE_GERMAN, {{u"%str1%"},
                              {u"%num1% Punkt[e]"},
                              {u"[der] [f]Katze"},
                              {u"%str1% und %str2%"},
                              secure,
                              {u"%str1%%str1%"}});
    AddFile(LANGUAGE_ITALIAN, {{u"%str1%"},
                               {u"%num1% mela[e]"},
                               {u"[il] [m]studente"},
                               {u"%str1% e %str2%"},
                               secure,
                               {u"%str1%%str1%"}});
    AddFile(LANGUAGE_KOREAN, {{u"%str1%"},
                              {u"사과 %num1%개"},
                              {u"%str1%[을를] 샀다"},
                              {u"%str1%[과와] %str2%"},
                              secure,
                              {u"%str1%%str1%"}});
}

void CTextTestPack::Register() {
    TextSetDownloadFunc(Download, m_stringsPerFile);
    for (const auto& [language, count] : m_fileCount) {
        std::vector<std::u16string> paths;
        for (unsigned i = 0; i < count; ++i) {
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(FileId(language, i), path);
            paths.emplace_back(path);
        }
        // The pointers are taken once paths is complete, since its growth could move the strings
        // they point into.
        std::vector<const wchar*> pointers;
        for (const std::u16string& path : paths) pointers.push_back(path.c_str());
        TextSetLanguageFiles(language, count, pointers.data());
    }
}

void CTextTestPack::Download(uint32_t fileId) {
    s_current->downloads.push_back(fileId);
    if (s_current->m_delayPolls)
        s_current->m_countdown[fileId] = s_current->m_delayPolls;
    else
        s_current->MakeResident(fileId);
}

void CTextTestPack::MakeResident(uint32_t fileId) {
    auto file = m_files.find(fileId);
    if (file == m_files.end()) return;
    PackWriteArchiveFile(m_archive, file->first, file->second);
    // Held open and locked once, so that its content is resident (no read left in the background) when the
    // cache next looks at it.
    HFile held = FileOpenId(m_archive, file->first, 0, FILE_OPEN_READ, nullptr);
    EXPECT_NE(held, nullptr);
    unsigned bytes = 0;
    FileUnlock(held, FileLock(held, &bytes));
    m_resident.push_back(held);
}

void CTextTestPack::Pump(unsigned ms) {
    TextUpdate(ms);
    for (auto it = m_countdown.begin(); it != m_countdown.end();) {
        // The old value decides: a delay of 2 leaves 1, then 0, and the third pass makes the file
        // resident. The update has run by then, so the cache can see the file at the next pump at
        // the earliest.
        if (it->second--) {
            ++it;
            continue;
        }
        MakeResident(it->first);
        it = m_countdown.erase(it);
    }
}

void CTextTestPack::PumpAll() {
    // Polls come every 32 ms at first, then every 128 ms: 64 pumps of 128 ms cover any delay used here.
    for (unsigned i = 0; i < 64; ++i) Pump(128);
}

void CTextTestPack::CompleteDownloads() {
    for (const auto& [fileId, polls] : m_countdown) MakeResident(fileId);
    m_countdown.clear();
}
