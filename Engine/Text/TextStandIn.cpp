// TextStandIn.cpp: the stand-in text service: a coded string decodes to itself, delivered on the next update.
#include "Engine/Text/Text.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <vector>

namespace {

struct SRequest {
    unsigned id;
    unsigned seq; // order of arrival; the pump delivers only what arrived before it started
    FTextDecodeResult proc;
    void* param;
    wchar* text;
};

std::vector<SRequest>& Pending() {
    static std::vector<SRequest> s_pending;
    return s_pending;
}

unsigned s_lastId;
unsigned s_lastSeq;

} // namespace

unsigned TextDecode(const wchar* coded, FTextDecodeResult proc, void* param) {
    ASSERT(proc);
    unsigned chars = coded ? StrLen(coded) : 0;
    wchar* text = (wchar*)MEM_ALLOC((chars + 1) * sizeof(wchar));
    for (unsigned i = 0; i < chars; ++i) text[i] = coded[i];
    text[chars] = 0;
    if (++s_lastId == 0) s_lastId = 1;
    Pending().push_back({s_lastId, ++s_lastSeq, proc, param, text});
    return s_lastId;
}

void TextDecodeCancel(FTextDecodeResult proc, void* param) {
    std::vector<SRequest>& pending = Pending();
    size_t kept = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].proc == proc && pending[i].param == param)
            MemFree(pending[i].text);
        else
            pending[kept++] = pending[i];
    }
    pending.resize(kept);
}

void TextUpdate() {
    // Why: a procedure may start or cancel decodes while we deliver, so nothing is held across the call:
    // each request is taken out of the list first, and the next one is searched for afresh.
    std::vector<SRequest>& pending = Pending();
    const unsigned limit = s_lastSeq;
    while (!pending.empty()) {
        // Requests are appended in arrival order; the front is always the oldest.
        SRequest request = pending.front();
        if ((int)(request.seq - limit) > 0) break;
        pending.erase(pending.begin());
        request.proc(request.param, request.text);
        MemFree(request.text);
    }
}

// The protected strings matter once coded strings are encoded from code, which this stand-in never does.
void TextSetSecureStrings(unsigned count, const uint8_t*) {
    LogMsg(LOG_DEBUG, "TextSetSecureStrings(%u)", count);
}
