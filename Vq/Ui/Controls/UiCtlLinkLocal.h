// UiCtlLinkLocal.h: what the link controls' sources share with their tests and the fuzz program: the URL
// button table, the web link's address builder and the selection border's texture offset.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Vq/Ui/Controls/UiCtlLink.h"

#include <cstdint>

struct UiCtlUrlRow {
    uint32_t urlId;
    uint32_t textId; // the caption
};
const UiCtlUrlRow& UiCtlUrlGetRow(unsigned row); // row < UI_CTL_URL_ROWS, asserted

// What a web link points at: its type and value; the mission map of a mission link, the guild name (not
// null, not empty) of a guild link.
struct UiCtlWebLinkTarget {
    uint32_t type;
    uint32_t value;
    uint32_t missionMap;
    const wchar* guildName;
};
// Builds the link's address into url (UI_CTL_WEB_LINK_URL_CHARS characters). False, with an Error line and
// url empty, when the link's site is not configured or the address is empty or would not fit.
bool UiCtlWebLinkBuildUrl(const UiCtlWebLinkTarget& link, char* url);

// Test seam: the mission type a mission link reads (null: the mission table's).
void UiCtlWebLinkSetMissionTypeForTest(uint32_t (*missionType)(unsigned mission));

// The text a web link's tooltip shows for url: without "http://" or "https://", a wiki's address only up
// to its first "/"; as wide characters with the terminator.
void UiCtlWebLinkTooltipText(const char* url, TArray<wchar>* text);

// The selection border's texture offset (0..1), from the instance word of its class.
float UiCtlAnimSelectionGetOffset(uintptr_t instanceWord);
