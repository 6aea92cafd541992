// UiChSummary.h: the character-summary builder of the character-select code: loads a character's summary
// from its list entry, merges the values of the character in play and writes the newest record. A stand-in
// over the mission module's codec until the character-select screens are built (it reports its calls to
// the stand-in log). The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Vq/Mission/Cli/MissionCliSummary.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstdint>

class CUiChSummary {
public:
    CUiChSummary();
    // Reads the summary bytes of character (null: none) with the pregame's appearance: true when they read;
    // else false with an Error line and the summary empty (mission MISSIONS, no place).
    bool Load(const void* appearance, const GcCharacterEntry* character);
    // The summary as loaded or last merged: missionId the character's last mission, guildWords its place.
    const CharSummary& Get() const { return m_summary; }
    // Takes the values of current; the location (mission, value B and the place) only with updateLocation.
    void Merge(const CharSummary& current, uint32_t updateLocation);
    // Appends the summary as the newest record to out.
    void Write(TArray<uint8_t>* out) const;

private:
    void Reset();
    CharSummary m_summary;
};
