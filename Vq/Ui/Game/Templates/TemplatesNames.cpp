// TemplatesNames.cpp: the templates list's name order and the template chat text.
#include "Vq/Ui/Game/Templates/TemplatesNames.h"

#include "Base/Rtl/Assert.h"

namespace {

bool TemplatesIsDigit(wchar c) {
    return c >= u'0' && c <= u'9';
}

bool TemplatesIsHighSurrogate(wchar c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

} // namespace

int TemplatesNameCompare(const wchar* a, const wchar* b) {
    ASSERT(a && b);
    while (*a && *b) {
        if (TemplatesIsDigit(*a) && TemplatesIsDigit(*b)) {
            while (*a == u'0') ++a;
            while (*b == u'0') ++b;
            const wchar* endA = a;
            const wchar* endB = b;
            while (TemplatesIsDigit(*endA)) ++endA;
            while (TemplatesIsDigit(*endB)) ++endB;
            // Why: compared as digit strings, so a run longer than any integer still orders by its value.
            if (endA - a != endB - b) return endA - a < endB - b ? -1 : 1;
            for (; a < endA; ++a, ++b)
                if (*a != *b) return *a < *b ? -1 : 1;
            continue;
        }
        if (*a != *b) return *a < *b ? -1 : 1;
        ++a;
        ++b;
    }
    return *a ? 1 : *b ? -1 : 0;
}

const wchar* TemplatesChatText(const wchar* name, const wchar* code, TArray<wchar>* dest) {
    ASSERT(dest);
    dest->Clear();
    dest->Add(u'[');
    unsigned taken = 0;
    for (const wchar* p = name; p && *p && taken < TEMPLATES_CHAT_NAME_CHARS; ++p, ++taken) {
        // Why: a cut between the halves of a pair would leave half a character in everyone's chat.
        if (TemplatesIsHighSurrogate(*p) && taken + 1 >= TEMPLATES_CHAT_NAME_CHARS) break;
        // Why: these would split the link the receivers parse out of "[name;code]".
        if (*p == u'[' || *p == u']' || *p == u';') continue;
        dest->Add(*p);
    }
    dest->Add(u';');
    for (const wchar* p = code; p && *p; ++p) dest->Add(*p);
    dest->Add(u']');
    dest->Add(0);
    return dest->Ptr();
}
