// PlatImeFake.cpp: the scripted input method of the tests.
#include "Platform/Ime/PlatImeFake.h"

#include <cstring>

namespace {

// Answers input-method calls from fields that a test fills in, and adds a line to calls before
// each answer, so a test can check which calls came and in what order. Text and arrays go out
// through CopyOut: with zero bytes it only reports the size needed, otherwise it copies what fits
// and returns the bytes copied, with no terminator. Calls that would change a real input method
// are only recorded and leave the scripted answers as they were.
int CopyOut(const void* source, unsigned need, void* dest, unsigned bytes) {
    if (!bytes) return (int)need;
    if (need > bytes) need = bytes;
    memcpy(dest, source, need);
    return (int)need;
}

} // namespace

uint32_t CPlatImeFake::GetKeyboardLayout() {
    calls.push_back("GetKeyboardLayout");
    return layout;
}

void CPlatImeFake::SetEnabled(HPlatWindow window, bool enabled) {
    // The flag is written as a digit: enabling window 7 records "SetEnabled 7 1".
    calls.push_back("SetEnabled " + std::to_string((uint32_t)window) + " " + std::to_string(enabled));
}

// Sizes are in bytes, so three UTF-16 characters report 6. The index must be exactly one of these
// values; several flags joined together reach the default and give -1, which differs from the 0 of
// an empty string.
int CPlatImeFake::GetCompositionString(uint32_t index, void* dest, unsigned bytes) {
    calls.push_back("GetCompositionString " + std::to_string(index));
    switch (index) {
    case GCS_COMPSTR:
        return CopyOut(composition.data(), (unsigned)composition.size() * 2, dest, bytes);
    case GCS_RESULTSTR:
        return CopyOut(result.data(), (unsigned)result.size() * 2, dest, bytes);
    case GCS_CURSORPOS:
        // The position is the return value itself; dest is not written.
        return cursor;
    case GCS_COMPATTR:
        return CopyOut(attributes.data(), (unsigned)attributes.size(), dest, bytes);
    case GCS_COMPCLAUSE:
        return CopyOut(clauses.data(), (unsigned)clauses.size() * 4, dest, bytes);
    default:
        return -1;
    }
}

bool CPlatImeFake::GetCandidateInfo(PlatImeCandInfo* info) {
    calls.push_back("GetCandidateInfo");
    // While the list is closed, info keeps whatever the caller had in it.
    if (!candidatesOpen) return false;
    *info = candidateInfo;
    return true;
}

unsigned CPlatImeFake::GetCandidate(unsigned index, wchar* dest, unsigned chars) {
    calls.push_back("GetCandidate " + std::to_string(index));
    // With no room even the terminator cannot be written, and chars - 1 below would wrap round.
    if (!chars) return 0;
    dest[0] = 0;
    if (index >= candidates.size()) return 0;
    unsigned count = (unsigned)candidates[index].size();
    // One place is kept for the terminator: five characters into chars = 4 copy three and return
    // 3.
    if (count > chars - 1) count = chars - 1;
    memcpy(dest, candidates[index].data(), count * 2);
    dest[count] = 0;
    return count;
}

bool CPlatImeFake::GetOpenStatus() {
    calls.push_back("GetOpenStatus");
    return open;
}

uint32_t CPlatImeFake::GetConversionMode() {
    calls.push_back("GetConversionMode");
    return conversion;
}

bool CPlatImeFake::Notify(uint32_t action, uint32_t index, uint32_t value) {
    calls.push_back("Notify " + std::to_string(action) + " " + std::to_string(index) + " " +
                    std::to_string(value));
    return true;
}

unsigned CPlatImeFake::GetVirtualKey(HPlatWindow) {
    calls.push_back("GetVirtualKey");
    return virtualKey;
}

void CPlatImeFake::SetTextRect(HPlatWindow window, const PlatImeRect& pixels) {
    calls.push_back("SetTextRect " + std::to_string((uint32_t)window) + " " + std::to_string(pixels.left) +
                    " " + std::to_string(pixels.top) + " " + std::to_string(pixels.right) + " " +
                    std::to_string(pixels.bottom));
}
