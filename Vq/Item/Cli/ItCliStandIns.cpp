// ItCliStandIns.cpp: the unlock texts report their call to the stand-in log until they are built.
#include "Base/Rtl/StandIn.h"
#include "Vq/Item/Cli/ItCliLocal.h"

const wchar* ItemCliGetUnlockText(uint32_t unlockIndex, uint32_t flags, unsigned wordCount,
                                  const uint32_t* words, const wchar** text, uint32_t* value) {
    StandInCall("ItemCliGetUnlockText", "%u %u %s", unlockIndex, flags, CStandInList(wordCount, words).Str());
    *text = nullptr;
    *value = 0;
    return nullptr;
}
