// PlatImeFake.h: an input method for tests: answers what the test scripted and records every call.
#pragma once

#include "Platform/Ime/PlatIme.h"

#include <string>
#include <vector>

// Stands in for an input method with plain public fields: a test sets them, runs the code that
// uses the back end, then reads calls. Until it does, the method reads as open, with no
// composition and no candidates.
class CPlatImeFake final : public CPlatImeBackEnd {
public:
    // Scripted answers.
    uint32_t layout = 0x04090409;
    bool open = true;
    uint32_t conversion = IME_CMODE_NATIVE;
    std::u16string composition;
    std::u16string result;
    // Returned as it is, with no check against the length of composition.
    int cursor = 0;
    std::vector<uint8_t> attributes;
    std::vector<uint32_t> clauses;
    // Governs GetCandidateInfo alone; GetCandidate reads candidates even while this is false.
    bool candidatesOpen = false;
    PlatImeCandInfo candidateInfo{};
    std::vector<std::u16string> candidates;
    unsigned virtualKey = 0;

    // Every call, as "Name arg arg ...".
    std::vector<std::string> calls;

    uint32_t GetKeyboardLayout() override;
    void SetEnabled(HPlatWindow window, bool enabled) override;
    int GetCompositionString(uint32_t index, void* dest, unsigned bytes) override;
    bool GetCandidateInfo(PlatImeCandInfo* info) override;
    unsigned GetCandidate(unsigned index, wchar* dest, unsigned chars) override;
    bool GetOpenStatus() override;
    uint32_t GetConversionMode() override;
    bool Notify(uint32_t action, uint32_t index, uint32_t value) override;
    unsigned GetVirtualKey(HPlatWindow window) override;
    void SetTextRect(HPlatWindow window, const PlatImeRect& pixels) override;
};
