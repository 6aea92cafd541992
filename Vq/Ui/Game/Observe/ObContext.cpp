// ObContext.cpp: the observer UI context: one byte the game UI context makes, checks and frees.
#include "Vq/Ui/Game/Observe/ObContext.h"

#include "Base/Rtl/Assert.h"
#include "Vq/Ui/Game/GmContextParts.h"

#include <cstdint>

namespace {

uint8_t* s_obContext = nullptr;

} // namespace

void ObContextCreate() {
    if (s_obContext) ASSERT_TEXT("!s_context");
    s_obContext = new uint8_t(0);
}

void ObContextReset() {
    if (!s_obContext) ASSERT_TEXT("s_context");
}

void ObContextDestroy() {
    delete s_obContext; // the game UI context's destruction without one is harmless
    s_obContext = nullptr;
}

bool ObContextExists() {
    return s_obContext != nullptr;
}
