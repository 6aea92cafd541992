// CommCodedTextFuzz.cpp: arbitrary words as a coded line shown in chat, with any chat type. Nothing may
// assert; a line is broadcast exactly when its chat type is below COMM_TYPES and it validates, then once,
// with its chat type and a translated text that validates too (player-id parameters become the names of
// three known players, or empty texts); a dropped line leaves an Error line and no broadcast.
//
// Input: byte 0 the chat type (types from COMM_TYPES on are dropped); then the coded string's 16-bit words,
// little-endian, cut at the first 0 word or at the input's end.
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const uint8_t* s_commFuzzInput = nullptr;
size_t s_commFuzzInputSize = 0;

[[noreturn]] void CommFuzzFail(const char* what, int line) {
    fprintf(stderr, "CommCodedTextFuzz: check failed at line %d: %s\ninput:", line, what);
    for (size_t i = 0; i < s_commFuzzInputSize; ++i) fprintf(stderr, " %02x", s_commFuzzInput[i]);
    fprintf(stderr, "\n");
    abort();
}
#define COMM_FUZZ_CHECK(ok) ((ok) ? (void)0 : CommFuzzFail(#ok, __LINE__))

unsigned s_commFuzzLines = 0;
uint32_t s_commFuzzType = 0;
bool s_commFuzzValid = false;
unsigned s_commFuzzErrors = 0;

int32_t CommFuzzListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    const auto* line = (const UiMsgChatLine*)msg;
    ++s_commFuzzLines;
    s_commFuzzType = line->commType;
    s_commFuzzValid = line->text && TextValidateCoded(line->text);
    return 0;
}

unsigned CommFuzzLog(unsigned severity, const wchar*) {
    s_commFuzzErrors += severity == LOG_ERROR;
    return 0;
}

void CommFuzzStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    const uint32_t frame = FrameCreate(0, 0, 0, CommFuzzListener, 0, nullptr);
    FrameSubscribeMsg(frame, UI_MSG_CHAT_LINE);
    CharCliPlayerSetName(1, u"Ada");
    CharCliPlayerSetName(2, u"Bors");
    CharCliPlayerSetName(300, u"Cwen");

    const uint32_t commType = s_commFuzzInput[0];
    std::vector<wchar> words;
    for (size_t i = 1; i + 1 < s_commFuzzInputSize; i += 2)
        words.push_back((wchar)(s_commFuzzInput[i] | s_commFuzzInput[i + 1] << 8));
    words.push_back(0);
    const bool shown = commType < COMM_TYPES && TextValidateCoded(words.data());

    s_commFuzzLines = 0;
    s_commFuzzErrors = 0;
    LogAddHandler(CommFuzzLog);
    CommCliDisplayCodedText(commType, words.data());
    LogRemoveHandler(CommFuzzLog);
    if (shown) {
        COMM_FUZZ_CHECK(s_commFuzzLines == 1);
        COMM_FUZZ_CHECK(s_commFuzzType == commType);
        COMM_FUZZ_CHECK(s_commFuzzValid);
    } else {
        COMM_FUZZ_CHECK(s_commFuzzLines == 0);
        COMM_FUZZ_CHECK(s_commFuzzErrors == 1);
    }
    TextReleaseBuffers();
}

} // namespace

int CommCodedTextFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    s_commFuzzInput = data;
    s_commFuzzInputSize = size;
    FuzzFrameStart(CommFuzzStart);
    FuzzFrameQuit();
    FuzzFrameClose();
    return 0;
}
