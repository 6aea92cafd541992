// ActMotd.h: the login screen's announcement panel (the login frame's child 4, "Motd"): collapsible
// announcements from the message-of-the-day file (content file 10, a text profile whose sections carry
// language and territory tokens), the built-in yearly events and the two weekly rotations. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include "Base/Services/Profile.h"

#include <cstdint>
#include <vector>

// The panel: bound through UiCtlInstance; no create parameter. It rebuilds itself on records 10 and 51 and
// on a UI scale change, fading out while it rebuilds and in when the list holds anything.
int32_t ActMotdProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// An announcement item; create parameter: const ActMotdItem* (required). It notifies nothing.
int32_t ActMotdItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

constexpr uint32_t ACT_MOTD_FILE = 10;
constexpr uint32_t ACT_MOTD_NO_TEXT = 100298; // a text id meaning "the string is used"

// The panel's children and an item's.
enum : uint32_t {
    ACT_MOTD_CHILD_ANNOUNCE = 0,
    ACT_MOTD_CHILD_LIST = 1, // scrolling view whose page is a frame list of items
};
enum : uint32_t {
    ACT_MOTD_ITEM_CHILD_EXPAND = 0,
    ACT_MOTD_ITEM_CHILD_HEADER = 1,
    ACT_MOTD_ITEM_CHILD_BODY = 2,
};

// One announcement. A text id of ACT_MOTD_NO_TEXT means the string beside it is shown as a literal; the
// strings belong to whoever made the item (the profile's, or constants).
struct ActMotdItem {
    const wchar* header;
    const wchar* body;
    uint32_t headerId;
    uint32_t bodyId;
    uint32_t expanded; // nonzero: starts expanded
};

// The tokens of value (blanks and tabs between them) or-ed into *flags: false, logged at Error and *flags
// 0, when a token begins with no known keyword. An empty or null value gives 0 and true.
bool ActMotdParseFlags(const wchar* value, uint32_t* flags);
// The viewer's flags: the territory's bit (a territory of -1 counts as 0) and the text language's bit.
uint32_t ActMotdViewerFlags(int32_t territory, unsigned language);
// The whole list in the panel's order: the profile's shown sections (profile may be null), the yearly
// events that apply at seconds (since 2001-01-01 UTC), then the rotations' rows of the entries weekA and
// weekB. Only the first item starts expanded. The items point into the profile, which must outlive them.
void ActMotdCollect(HProfile profile, uint32_t viewer, uint32_t seconds, unsigned weekA, unsigned weekB,
                    std::vector<ActMotdItem>* items);
