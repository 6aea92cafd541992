// PlatClipboardFake.cpp: the scripted clipboard of the tests.
#include "Platform/Clipboard/PlatClipboardFake.h"

bool CPlatClipboardFake::GetText(TArray<wchar>* out) {
    calls.push_back("GetText");
    if (failGet || !hasText) return false;
    // The count is one more than the string's size because c_str() ends in a zero, so an empty
    // text still appends its terminator.
    out->Add((const wchar*)text.c_str(), (unsigned)text.size() + 1);
    return true;
}

bool CPlatClipboardFake::SetText(const wchar* value) {
    calls.push_back("SetText");
    if (failSet) return false;
    text = value;
    hasText = true;
    return true;
}
