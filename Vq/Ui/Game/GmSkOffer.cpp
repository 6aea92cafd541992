// GmSkOffer.cpp: the capture offer's words from the character module's lists record.
#include "Vq/Ui/Game/GmSkOffer.h"

#include "Base/Rtl/Log.h"

// Flattens two counted lists into one run of words, list 1 before list 0, each behind its count.
// Both are checked before anything is appended; counts of 2 and 3 give 2 + 3 + 2 = 7 words, the
// size reserved.
bool GmSkCaptureOffer(const CharUiLists& lists, std::vector<uint32_t>* words) {
    words->clear();
    if ((lists.count1 && !lists.values1) || (lists.count0 && !lists.values0)) {
        LogMsg(LOG_ERROR, "GmSkCaptureOffer: %u bosses and %u skills without their values; no offer", lists.count1,
               lists.count0);
        return false;
    }
    words->reserve((size_t)lists.count1 + lists.count0 + 2);
    words->push_back(lists.count1);
    words->insert(words->end(), lists.values1, lists.values1 + lists.count1);
    words->push_back(lists.count0);
    words->insert(words->end(), lists.values0, lists.values0 + lists.count0);
    return true;
}
