// UiDevice.h: the game window's graphics device as the interface's start-up makes it: a simulated target
// device chosen by the "mock" option, the device created with its metrics from the preferences and validated
// full screen, windowed, then in the fallback modes, and the warning about graphics adapters known to cause
// trouble. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Types.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

struct UiMockDevice {
    const wchar* name;
    uint32_t width;
    uint32_t height;
    uint32_t dpi;
    uint32_t uiScale;
    uint32_t handheld; // the handheld layout
    uint32_t reserved;
};

// The row of the mock-device table named name (ASCII case ignored over the whole name); null when none (and
// for a null name).
const UiMockDevice* UiFindMockDevice(const wchar* name);
// Creates the device and validates the first mode that works; 1 when one did. The device (or null) is
// returned through *device even when no mode validates.
uint32_t UiCreateDevice(HGrDevice* device, bool safeMode, const UiMockDevice* mock);
// The adapter check of the start-up: warns about an adapter on the warned lists (the game window minimised,
// the player asked with the blocking two-button alert) and validates again after the player's consent; 1 to
// go on, 0 when the player refused or the validation failed (the caller then closes the device). Stores the
// device id in LastDevice when it changed, except for an adapter that is always warned about.
uint32_t UiCheckAdapter(HGrDevice device);

// The display modes an adapter offers, by {width, height, colour bits}, each size and depth with its refresh
// rates unique and ascending. Device creation fills one from the adapter's list and frees it before it
// returns. The game thread.
class CUiDisplayModes {
public:
    CUiDisplayModes();
    ~CUiDisplayModes();
    CUiDisplayModes(const CUiDisplayModes&) = delete;
    CUiDisplayModes& operator=(const CUiDisplayModes&) = delete;

    // Adds a mode; a rate already listed for its size and depth is not added again.
    void Add(uint32_t width, uint32_t height, uint32_t colorBits, uint32_t refreshRate);
    // The rates of a size and depth (ascending, unique), or null when the adapter offers none.
    const TArray<uint32_t>* Find(uint32_t width, uint32_t height, uint32_t colorBits) const;
    // The sizes and depths held.
    unsigned Count() const { return m_entries.Count(); }

private:
    struct Entry {
        CHashLink link;
        uint32_t key[3]; // width, height, colour bits
        TArray<uint32_t> rates;
    };
    Entry* FindEntry(uint32_t width, uint32_t height, uint32_t colorBits) const;

    THashTable<Entry> m_table;
    TArray<Entry*> m_entries; // owned
};
// The catalogue's key hash: the string hash's byte steps over the key's 12 bytes (width, height, colour
// bits, each low byte first) from the seed 844963502.
uint32_t UiDisplayModeHash(uint32_t width, uint32_t height, uint32_t colorBits);
// The full-screen refresh rate for a size and depth: preferred when the catalogue offers it there, else 0
// (the driver's default).
uint32_t UiDisplayModePickRefresh(const CUiDisplayModes& modes, uint32_t width, uint32_t height,
                                  uint32_t colorBits, uint32_t preferred);

// Test seam: the interface UiCreateDevice creates its device on (0: the usual choice, interface 2 with the
// command-line flag 11, else the first that works).
void UiDeviceSetInterface(unsigned interfaceId);
