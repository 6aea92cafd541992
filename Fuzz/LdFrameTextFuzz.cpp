// LdFrameTextFuzz.cpp: the loading screen's progress texts over arbitrary tracker records: nothing may
// assert, a phase the tracker never reports is refused with the texts untouched, equal records give equal
// texts, and what is shown agrees with the record (the bar within 0..100, kilobytes below 1,000 as such,
// larger amounts as whole and tenth megabytes, the rate rounded to whole kilobytes per second, a negative
// file count as no text).
//
// Input: 24 bytes, little-endian: signature, percent, phase, bytes, rate, files remaining.
#include "Vq/Ui/Loading/LdFrame.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t LdFuzzWord(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void LdFuzzCheck(bool ok) {
    if (!ok) abort();
}

} // namespace

int LdFrameTextFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 24) return 0;
    DownloadTrackState track;
    track.change = LdFuzzWord(data);
    track.percent = LdFuzzWord(data + 4);
    track.phase = LdFuzzWord(data + 8);
    track.bytes = LdFuzzWord(data + 12);
    track.rate = LdFuzzWord(data + 16);
    track.filesLeft = (int32_t)LdFuzzWord(data + 20);

    LdFrameTexts texts, again;
    memset(&texts, 0xA5, sizeof texts);
    const LdFrameTexts before = texts;
    const bool known = track.phase == DOWNLOAD_PHASE_CONNECTING ||
                       (track.phase >= DOWNLOAD_PHASE_DOWNLOADING && track.phase <= DOWNLOAD_PHASE_FAILED);
    const bool made = LdFrameMakeTexts(track, &texts);
    LdFuzzCheck(made == known);
    if (!made) {
        LdFuzzCheck(!memcmp(&texts, &before, sizeof texts));
        return 0;
    }
    LdFuzzCheck(LdFrameMakeTexts(track, &again) && !memcmp(&texts, &again, sizeof texts));
    LdFuzzCheck(texts.percent <= 100 && (texts.percent == track.percent || track.percent > 100));
    LdFuzzCheck(texts.stateArgCount <= 3);
    const uint64_t kilobytes = track.bytes / 1024, rate = ((uint64_t)track.rate + 512) / 1024;
    switch (texts.stateText) {
    case LD_TEXT_KILOBYTES:
        LdFuzzCheck(track.phase == DOWNLOAD_PHASE_DOWNLOADING && texts.stateArgCount == 2 &&
                    kilobytes < 1000);
        LdFuzzCheck(texts.stateArgs[0] == kilobytes && texts.stateArgs[1] == rate);
        break;
    case LD_TEXT_MEGABYTES: {
        LdFuzzCheck(track.phase == DOWNLOAD_PHASE_DOWNLOADING && texts.stateArgCount == 3 &&
                    kilobytes >= 1000);
        const uint64_t shown = (uint64_t)texts.stateArgs[0] * 1000 + (uint64_t)texts.stateArgs[1] * 100;
        LdFuzzCheck(texts.stateArgs[1] < 10 && shown <= kilobytes && kilobytes < shown + 100);
        LdFuzzCheck(texts.stateArgs[2] == rate);
        break;
    }
    case LD_TEXT_IDLE:
    case LD_TEXT_EXPANDING:
    case LD_TEXT_LOADING:
    case LD_TEXT_FAILED:
        LdFuzzCheck(track.phase != DOWNLOAD_PHASE_DOWNLOADING && texts.stateArgCount == 0);
        break;
    default:
        LdFuzzCheck(false);
    }
    if (track.filesLeft < 0)
        LdFuzzCheck(texts.filesText == LD_TEXT_EMPTY);
    else
        LdFuzzCheck(texts.filesText == LD_TEXT_FILES_LEFT && texts.files == (uint32_t)track.filesLeft);
    return 0;
}
