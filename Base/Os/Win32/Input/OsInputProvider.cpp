// OsInputProvider.cpp: the list of input providers and their on-screen keyboard, the input method's
// forwarders, synthesised page keys and the Media Center launch.
#include "Base/Os/Win32/Input/OsInput.h"

#include "Base/Os/Win32/Ime/Ime.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Mem.h"
#include "Platform/Input/PlatKeyMap.h"

namespace {

struct ProviderNode {
    TLink<ProviderNode> link;
    OsInputProvider* provider;
    int priority;
};

// Why: a function-local list exists before its first use, whatever the order of start-up.
TList<ProviderNode>& Providers() {
    static TList<ProviderNode> s_list(offsetof(ProviderNode, link));
    return s_list;
}

OsInputProvider* FirstAvailable() {
    for (ProviderNode* node = Providers().Head(); node; node = Providers().Next(node))
        if (node->provider->IsOskAvailable()) return node->provider;
    return nullptr;
}

} // namespace

void OsInputRegisterProvider(OsInputProvider* provider, int priority) {
    ProviderNode* node = new ProviderNode;
    node->provider = provider;
    node->priority = priority;
    ProviderNode* before = Providers().Head();
    while (before && before->priority >= priority) before = Providers().Next(before);
    Providers().Link(node, LIST_LINK_BEFORE, before);
}

void OsInputUnregisterProvider(OsInputProvider* provider) {
    for (ProviderNode* node = Providers().Head(); node; node = Providers().Next(node)) {
        if (node->provider != provider) continue;
        delete node;
        return;
    }
}

void OsInputPollProviders(FOsInputPostProc post, void* eventContext) {
    for (ProviderNode* node = Providers().Head(); node;) {
        // Why: a provider's poll may unregister it.
        ProviderNode* next = Providers().Next(node);
        node->provider->Poll(post, eventContext);
        node = next;
    }
}

bool OsInputOskShow(const OsInputOskRect& rect) {
    OsInputProvider* provider = FirstAvailable();
    return provider && provider->OskShow(rect);
}

void OsInputOskHide() {
    if (OsInputProvider* provider = FirstAvailable()) provider->OskHide();
}

void OsInputImeSetText(const wchar* text, unsigned chars) {
    ImeSetText(text, chars);
}

void OsInputImeSetSelection(unsigned caret, unsigned start, unsigned end) {
    ImeSetSelection(caret, start, end);
}

void OsInputImeSetTextRect(int left, int top, int right, int bottom) {
    ImeSetTextRect(left, top, right, bottom);
}

void OsInputSendPageDown() {
    PlatWindowSendKeyDown(VK_NEXT);
}

void OsInputSendPageUp() {
    PlatWindowSendKeyDown(VK_PRIOR);
}

void OsInputLaunchMediaCenter() {
    // This system has no Media Center shell, so the launch has nothing to start.
}
