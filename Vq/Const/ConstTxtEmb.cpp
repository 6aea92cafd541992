// ConstTxtEmb.cpp: the embedded texts, shown before any text file is available: the default (English) ones
// in code, the translations of slots 1..10 from the table image, and the slot the system's code page and
// the user's language select.
#include "Vq/Const/Const.h"
#include "Vq/Const/ConstTextLocal.h"

#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

#include <cstring>
#include <vector>

namespace {

// The default (English) texts, slot 0.
const wchar* const s_txtEmbDefault[] = {
    // The downloader's, archive, disc and error windows.
    u"Tarnholm is currently installed at this location:",
    u"What would you like to do?",
    u"Internet Cafe Setup",
    u"> Run Tarnholm from its current location",
    u"> Reinstall Tarnholm to its current location",
    u"> Uninstall Tarnholm",
    u"> Patch Tarnholm",
    u"Repairing data archive...",
    (u"Unable To Connect\n\nTarnholm is unable to connect to the Corvane network. Please verify that your "
     u"Internet connection is working, or try again in a few minutes."),
    (u"Unable To Install\n\nThe installer could not write Tarnholm to the specified directory. Please check "
     u"that "
     u"you have administrative access, that you have permission to install programs in the specified "
     u"directory, and that there is sufficient space available on the drive."),
    (u"Unable To Open Archive File\n\nTarnholm is unable to access its archive file %s. Please verify that "
     u"this "
     u"file is accessible and writeable, and that no other program is currently using it."),
    (u"Already Running\n\nTarnholm is unable to start because another copy is already running on this "
     u"computer, "
     u"or because the application has insufficient rights to successfully detect whether another copy is "
     u"already running on this computer."),
    u"Change...",
    u"OK",
    u"Connecting to Corvane",
    u"Connecting to Corvane...",
    u"Downloading...",
    u"Downloading %u.%uMB (%uKB/sec)",
    u"Downloading %uKB (%uKB/sec)",
    u"Decompressing",
    u"Loading",
    u"Download failed!",
    u"%u file remaining",
    u"%u files remaining",
    u"Installing data archive...",
    u"Please insert disc %u.",
    u"Disable virus scanner if you experience installation issues.",
    // The installer's.
    u"Tarnholm",
    u"Install location:",
    u"Folders:",
    u"Choose the folder to install Tarnholm in.",
    u"The folder name is not valid.",
    u"The folder cannot be created.",
    u"OK",
    u"Cancel",
    u"Tarnholm",
    u"Tarnholm web site",
    u"Tarnholm support",
    u"about:blank",
    u"about:blank",
    u"There is not enough disk space: %u MB are needed and %u MB are available.",
    u"Tarnholm was uninstalled.",
    // The crash dialog's.
    u"Send report",
    u"Don't send",
    u"Tarnholm has stopped working because of an error.",
    u"You can send a report of the error to help fix it. The report holds no personal data.",
    u"What were you doing when the error happened?",
    u"Include my e-mail address",
    u"The report was sent. Thank you.",
    u"The report could not be sent.",
    u"Sending... press Cancel to stop.",
    u"Details",
    // The alert's.
    u"Tarnholm",
    u"Yes",
    u"No",
    u"OK",
    u"Do you want to continue?",
    u"Your video card may not meet the minimum system requirements of Tarnholm. Please make sure that it "
    u"does before you continue.\n\nClick the URL below to open a web page with more information.",
    u"Tarnholm has encountered an unrecoverable graphics driver error and must terminate.\n\nClicking on the "
    u"URL below will open a web page with more information.",
    u"Unable to initialize 3D output. Please verify that you have installed an updated video driver with "
    u"OpenGL ES 3 support.\n\nClick the URL below to open a web page with more information.",
    u"Unable to revert to previous video settings. Please verify that you have installed an updated video "
    u"driver with OpenGL ES 3 support.\n\nClick the URL below to open a web page with more information.",
    // The network diagnostic's.
    u"Gathering adapter settings",
    u"Detecting network connections",
    u"Discovering external address",
    u"Checking server connectivity",
    u"Tracing network paths",
    u"Running DirectX diagnostic",
    u"Testing",
    u"Complete",
    u"&Cancel",
    u"Canceling",
    u"&View results",
};
static_assert(arrsize(s_txtEmbDefault) == TEXTEMBS);

constexpr unsigned TXT_EMB_TRANSLATIONS = CONST_TXT_EMB_SLOTS - 1;
constexpr unsigned TXT_EMB_RECORDS = TEXTEMBS * TXT_EMB_TRANSLATIONS;
// The image's UTF-8 bytes of every translation; the texts table names each text's place in them.
constexpr unsigned TXT_EMB_POOL_BYTES = 98304;
constexpr uint32_t TXT_EMB_NONE = 0xFFFFFFFF;

// The language that selects a translation for each code-page group (group 1 is the exception: it selects
// languages 2..5 alike); 0 where none does.
constexpr unsigned s_txtEmbGroupLanguage[] = {0, 0, 1, 6, 7, 8, 9, 10};

struct TxtEmbTexts {
    std::vector<wchar> text;                        // the translations, each terminated
    uint32_t start[TEXTEMBS][TXT_EMB_TRANSLATIONS]; // where each begins in text, or TXT_EMB_NONE
};

uint8_t s_txtEmbPoolStaged[TXT_EMB_POOL_BYTES];
TxtEmbTexts s_txtEmbStaged;
TxtEmbTexts s_txtEmb;

bool TxtEmbReadPool(ConstReader& reader) {
    for (uint8_t& byte : s_txtEmbPoolStaged) byte = reader.U8();
    return true;
}

// Stages the translation of bytes at offset in the pool, as UTF-16, at *start.
bool TxtEmbStageText(unsigned record, uint32_t offset, uint32_t bytes, uint32_t* start) {
    if (offset > TXT_EMB_POOL_BYTES) return ConstTextRefuse("embedded texts", record, "offset", offset);
    if (bytes > TXT_EMB_POOL_BYTES - offset) return ConstTextRefuse("embedded texts", record, "bytes", bytes);
    const char* source = (const char*)s_txtEmbPoolStaged + offset;
    // Why: a terminator inside would cut the text short without a word.
    if (memchr(source, 0, bytes))
        return ConstTextRefuse("embedded texts", record, "text with a terminator at", offset);
    std::vector<wchar>& text = s_txtEmbStaged.text;
    const size_t at = text.size();
    text.resize(at + bytes + 1); // a UTF-8 byte gives at most one UTF-16 unit
    const int chars = StrFromUtf8(text.data() + at, source, bytes + 1, bytes);
    if (chars < 0) return ConstTextRefuse("embedded texts", record, "text not in UTF-8 at", offset);
    text.resize(at + (size_t)chars + 1);
    *start = (uint32_t)at;
    return true;
}

// Record text x 10 + slot - 1: {uint32 offset, uint32 bytes} of the text's translation in the pool;
// 0 bytes where the slot has none. Reads after the pool.
bool TxtEmbReadTexts(ConstReader& reader) {
    s_txtEmbStaged.text.clear();
    for (unsigned index = 0; index < TEXTEMBS; ++index) {
        for (unsigned slot = 0; slot < TXT_EMB_TRANSLATIONS; ++slot) {
            const uint32_t offset = reader.U32(), bytes = reader.U32();
            uint32_t& start = s_txtEmbStaged.start[index][slot];
            start = TXT_EMB_NONE;
            if (bytes && !TxtEmbStageText(index * TXT_EMB_TRANSLATIONS + slot, offset, bytes, &start))
                return false;
        }
    }
    return true;
}

void TxtEmbCommit() {
    s_txtEmb.text.swap(s_txtEmbStaged.text);
    memcpy(s_txtEmb.start, s_txtEmbStaged.start, sizeof(s_txtEmb.start));
}

void TxtEmbCommitPool() {} // the pool is only read from while the texts table reads

void TxtEmbWritePool(ConstWriter& writer) {
    for (unsigned i = 0; i < TXT_EMB_POOL_BYTES; ++i) writer.U8(0);
}

void TxtEmbWriteTexts(ConstWriter& writer) {
    for (unsigned i = 0; i < TXT_EMB_RECORDS * 2; ++i) writer.U32(0);
}

const ConstTable s_txtEmbTables[] = {
    {CONST_CHUNK_TEXT + 4, "embedded text bytes", TXT_EMB_POOL_BYTES, 1, TxtEmbReadPool, TxtEmbCommitPool,
     TxtEmbWritePool},
    {CONST_CHUNK_TEXT + 5, "embedded texts", TXT_EMB_RECORDS, 8, TxtEmbReadTexts, TxtEmbCommit,
     TxtEmbWriteTexts},
};

} // namespace

ConstTableList ConstTxtEmbTables() {
    return {s_txtEmbTables, arrsize(s_txtEmbTables)};
}

unsigned ConstTxtEmbGetSlot(unsigned codePageGroup, unsigned userLanguage) {
    if (codePageGroup == 1) return userLanguage >= 2 && userLanguage <= 5 ? userLanguage : 0;
    if (codePageGroup < arrsize(s_txtEmbGroupLanguage) && s_txtEmbGroupLanguage[codePageGroup] &&
        userLanguage == s_txtEmbGroupLanguage[codePageGroup])
        return userLanguage;
    return 0;
}

const wchar* ConstTxtEmbGetText(unsigned index) {
    if (index >= TEXTEMBS) ASSERT_TEXT("textEmb < TEXTEMBS");
    ConstTextEnsurePlaceholder();
    const unsigned slot = ConstTxtEmbGetSlot(OsGetCodePageGroup(), OsGetUserLanguage());
    const uint32_t start = slot ? s_txtEmb.start[index][slot - 1] : TXT_EMB_NONE;
    return start != TXT_EMB_NONE ? s_txtEmb.text.data() + start : s_txtEmbDefault[index];
}
