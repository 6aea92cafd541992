// TextTestPack.h: fixture content for tests of localised text: a temporary content archive that receives
// string files written with the content-pack library when the text cache asks for them, and a fresh text
// context with the languages registered.
#pragma once

#include "Engine/Text/TextLocal.h"
#include "Tools/Pack/Pack.h"

#include "Base/Os/Tests/OsTestFolder.h"

#include <map>
#include <string>
#include <vector>

// The fixture text ids (the same in every language's first file).
enum : unsigned {
    FIXTURE_STR1 = 0,   // "%str1%": shows its parameter as it stands
    FIXTURE_APPLES = 1, // a number and a noun with a plural ending
    FIXTURE_ARTICLE = 2,
    FIXTURE_PAIR = 3, // "%str1% and %str2%" in its language
    FIXTURE_SECURE = 4,
    FIXTURE_DOUBLE = 5, // "%str1%%str1%"
};
// The key the fixture's secure string is enciphered with.
constexpr uint64_t FIXTURE_KEY = 0x0123456789ABCDEFull;

class CTextTestPack {
public:
    // stringsPerFile ids per file; files become resident delayPolls pumps after their download request (0:
    // at once, inside the request).
    explicit CTextTestPack(unsigned stringsPerFile = 16, unsigned delayPolls = 2);
    ~CTextTestPack();
    CTextTestPack(const CTextTestPack&) = delete;
    CTextTestPack& operator=(const CTextTestPack&) = delete;

    // Records the string files of a language: file i holds ids i * stringsPerFile onward.
    void AddFile(unsigned language, const std::vector<PackString>& strings);
    void AddRawFile(unsigned language, const std::vector<uint8_t>& bytes);
    // The fixture strings in English, Korean, German and Italian.
    void AddStandard();
    // Registers every language with files, then the downloads the cache asks for reach the archive.
    void Register();
    // One update of the text service of ms, then counts down the downloads under way.
    void Pump(unsigned ms = 32);
    // Pumps until the files asked for are resident and read (at most a bounded number of times).
    void PumpAll();
    // The downloads under way complete now: their files are resident at the cache's next look.
    void CompleteDownloads();

    // The archive the files reach (the default archive from construction, until a test sets another).
    HArchive Archive() const { return m_archive; }

    std::vector<uint32_t> downloads; // file ids asked for, in order

private:
    static void Download(uint32_t fileId);
    void MakeResident(uint32_t fileId);
    uint32_t FileId(unsigned language, unsigned index) const { return 1 + language * 64 + index; }

    COsTestFolder m_folder;
    HArchive m_archive = nullptr;
    unsigned m_stringsPerFile;
    unsigned m_delayPolls;
    std::map<uint32_t, std::vector<uint8_t>> m_files; // by file id, until downloaded
    std::map<uint32_t, unsigned> m_countdown;         // downloads under way
    std::map<unsigned, unsigned> m_fileCount;         // by language
    std::vector<HFile> m_resident;                    // files downloaded, kept resident
    static CTextTestPack* s_current;
};
