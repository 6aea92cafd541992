// UiErrorTextFuzz.cpp: the error texts over arbitrary sources and error records: nothing may assert, the
// text is a well-formed coded string of bounded length, the display code is the record's code (or code x
// 10000 + sub-code for the store's and platform's codes 175 and 179), and equal inputs give equal texts.
//
// Input: byte 0 bit 0 the HideAccountName preference; bytes 1-4 the source, little-endian; the rest the
// record's bytes as they stand (missing bytes zero). An archive file 11 (the reconnect record) is absent.
#include "Fuzz/FuzzFolder.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Ui/UiError.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Text/Text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t UI_ERROR_FUZZ_PREF_HIDE_NAME = 107;
constexpr unsigned UI_ERROR_FUZZ_MAX_WORDS = 4096;

void UiErrorFuzzCheck(bool ok, const char* what) {
    if (ok) return;
    fprintf(stderr, "UiErrorTextFuzz: %s\n", what);
    abort();
}

HArchive s_archive;

void UiErrorFuzzStart() {
    static PrefSeams s_seams = PrefGetSeams();
    s_seams.localCopyPath = u"UiErrorTextFuzzMissing.dat";
    s_seams.setTimer = [](uint32_t, uint32_t) {};
    s_seams.killTimer = [](uint32_t) {};
    s_seams.broadcast = [](uint32_t, const PrefMsg*) {};
    s_seams.isPlayback = [] { return 0u; };
    PrefSetSeams(&s_seams);
    PrInitialize();
    // The reconnect record is looked for in the default archive: an empty one of the fuzzer's own.
    const std::string path = FuzzFolder("UiErrorTextFuzz") + "Fuzz.dat";
    HArchive archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                                   FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    UiErrorFuzzCheck(archive != nullptr, "no scratch archive");
    ArchiveSetDefault(archive);
    s_archive = archive;
    // Why: registered after the runtime's own exit work, so it runs first: no archive is left open then.
    atexit([] {
        ArchiveSetDefault(nullptr);
        HandleClose(s_archive);
    });
}

std::u16string UiErrorFuzzText(uint32_t source, const UiErrorRecord& record, uint32_t* displayCode) {
    const wchar* text = UiErrorGetTextForSource(source, &record, displayCode);
    UiErrorFuzzCheck(text && TextValidateCoded(text), "the text is no valid coded string");
    const std::u16string copy(text);
    UiErrorFuzzCheck(copy.size() < UI_ERROR_FUZZ_MAX_WORDS, "the text is unbounded");
    TextReleaseBuffers();
    return copy;
}

} // namespace

int UiErrorTextFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > 5 + sizeof(UiErrorRecord)) return 0;
    static const bool s_started = (UiErrorFuzzStart(), true);
    (void)s_started;
    PrSetFlag(UI_ERROR_FUZZ_PREF_HIDE_NAME, data[0] & 1);
    uint32_t source;
    memcpy(&source, data + 1, sizeof(source));
    UiErrorRecord record;
    memset(&record, 0, sizeof(record));
    memcpy(&record, data + 5, size - 5);

    uint32_t displayCode = 0, again = 0;
    const std::u16string text = UiErrorFuzzText(source, record, &displayCode);
    const bool storeCode = (source == UI_ERROR_SOURCE_STORE || source == UI_ERROR_SOURCE_PLATFORM) &&
                           (record.code == 175 || record.code == 179);
    UiErrorFuzzCheck(displayCode == (storeCode ? record.code * 10000 + record.subCode : record.code),
                     "wrong display code");
    UiErrorFuzzCheck(UiErrorFuzzText(source, record, &again) == text && again == displayCode,
                     "equal inputs gave different texts");
    return 0;
}
