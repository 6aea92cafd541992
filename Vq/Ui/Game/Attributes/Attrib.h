// Attrib.h: the character sheet's pieces that show attributes and statistics: the statistic display
// (GmCharStat), the attribute tooltip (GmTipCharAttrib) and the attribute list with its rows, level numbers
// and point buttons (AttribList). They read the character module and follow its broadcasts; a click asks the
// module, which shows the change at once and tells the server. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// UI broadcasts followed here (the character module's).
enum : unsigned {
    ATTRIB_UI_MSG_REMOVED = 0x1000002d,      // {agent, attribute}: the row goes
    ATTRIB_UI_MSG_POINTS = 0x1000002e,       // {agent, points}: the unspent points changed
    ATTRIB_UI_MSG_TOTAL = 0x1000002f,        // {agent, total}
    ATTRIB_UI_MSG_RECORD = 0x10000030,       // {agent, record}: an attribute changed (or was added)
    ATTRIB_UI_MSG_REBUILD = 0x1000004e,      // {agent}: the whole list again
    ATTRIB_UI_MSG_STAT = 0x10000066,         // {stat}: a character statistic changed
};

// ---- Statistic display

constexpr unsigned ATTRIB_STAT_NONE = 15; // CHAR_STATS: not set
enum : uint32_t { GM_CHAR_STAT_CHILD_STAT = 0 };
// The label text id of stat (3 for a statistic without a name) and its tooltip as a coded string (scratch).
uint32_t GmCharStatGetLabelText(uint32_t stat);
const wchar* GmCharStatGetTooltip(uint32_t stat);
// Create parameter: the statistic (below 15, asserted). A statistic without a name logs an Error line and
// shows text 3.
int32_t GmCharStatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Attribute tooltip

// Sections of the tooltip (the opener's value): 0 the name and description, else any of these.
enum : uint32_t {
    ATTRIB_TIP_LEVELS = 0x1000,
    ATTRIB_TIP_DECREASE = 0x2000,
    ATTRIB_TIP_INCREASE = 0x4000,
};
struct GmTipCharAttribCreate {
    uint32_t agent;
    uint32_t attribute; // below CHAR_ATTRIBS (asserted)
    uint32_t sections;  // ATTRIB_TIP_*, or 0
};
// The tooltip's coded text into buffer (emptied first); an agent without the attribute gives the name
// alone. Returns the buffer's text.
const wchar* GmTipCharAttribRender(TArray<wchar>* buffer, uint32_t agent, uint32_t attribute, uint32_t sections);
// Gives frameId the attribute tooltip; it renders again whenever the agent's points or that attribute
// change.
void GmTipCharAttribSet(uint32_t frameId, const GmTipCharAttribCreate& create);

// ---- Attribute list

enum : unsigned {
    ATTRIB_LIST_MSG_SET_AGENT = 85, // msg: the agent id
};
enum : uint32_t {
    ATTRIB_LIST_CHILD_VIEW = 0,
    ATTRIB_ITEM_CHILD_DEC = 0,
    ATTRIB_ITEM_CHILD_INC = 1,
    ATTRIB_ITEM_CHILD_LEVEL = 2,
    ATTRIB_ITEM_CHILD_NAME = 3,
    ATTRIB_BTNS_CHILD_BUTTON = 0,
    ATTRIB_LEVEL_CHILD_TEXT = 0,
};
constexpr uint32_t ATTRIB_LIST_STYLE_NO_BORDER = 0x1000;
// Level colours.
constexpr uint32_t ATTRIB_LEVEL_COLOUR_BELOW = 0xFFE65046, ATTRIB_LEVEL_COLOUR_ABOVE = 0xFF4BB3F6,
                   ATTRIB_LEVEL_COLOUR_EQUAL = 0xFFF0F0F0;

struct AttribItemCreate {
    uint32_t agent;
    uint32_t attribute;
};
struct AttribBtnsCreate {
    uint32_t agent;
    uint32_t attribute;
    uint32_t kind; // 0 decrease, 1 increase
};

int32_t AttribListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t AttribListItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // AttribItemCreate
int32_t AttribBtnsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);     // AttribBtnsCreate
int32_t AttribLevelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);    // AttribItemCreate
// The list frame of the list's view (the rows' parent), 0 when none.
uint32_t AttribListGetRows(uint32_t listFrame);

// The preferences' value list 0 (two pairs {value, stored code}); with a nonzero flag the outputs stay.
struct AttribValuePair {
    uint32_t value, code;
};
void AttribLevelGetValueTable(uint32_t flag, const AttribValuePair** entries, unsigned* count);

// ---- Faction, statistic and title panels

enum : unsigned {
    ATTRIB_UI_MSG_TITLE_SHOWN = 0x10000064, // {player}: a player's displayed title changed
    ATTRIB_UI_MSG_TITLE = 0x10000065,       // {title}: a title record changed
    ATTRIB_UI_MSG_FACTION_LIMIT = 0x10000068, // {..}: the limit of faction 0; 1 to 3 the next three ids
};
constexpr unsigned ATTRIB_FACTIONS = 4;
enum : uint32_t {
    ATTRIB_STATS_CHILD_BAR = 0,
    ATTRIB_STATS_CHILD_STAT_9 = 1,
    ATTRIB_STATS_CHILD_STAT_13 = 2,
    ATTRIB_PAGE_CHILD_VIEW = 0,
    ATTRIB_ROW_CHILD_DIVIDER = 0,
    ATTRIB_FACTION_CHILD_ICON = 1,
    ATTRIB_FACTION_CHILD_BAR = 2,
    ATTRIB_FACTION_CHILD_NAME = 3,
    ATTRIB_TITLE_CHILD_CHECK = 0,
    ATTRIB_TITLE_CHILD_BAR = 2,
    ATTRIB_TITLE_CHILD_TIER = 3,
    ATTRIB_TITLE_CHILD_BADGES = 4,
};
// Row flags of a faction or title row (message 85).
enum : uint32_t { ATTRIB_ROW_FIRST = 1, ATTRIB_ROW_LAST = 2 };
enum : unsigned { ATTRIB_ROW_MSG_SET_FLAGS = 85 };

// A title's record as the panels read it.
struct AttribTitleData {
    uint32_t flags;         // bit 0: points in tenths, the bar capped at 1,000; bits 0-1 = 2: points of next
    uint32_t points;
    uint32_t tier;          // the current tier
    uint32_t tierThreshold; // its threshold
    uint32_t badges;        // bits 0, 1, 2
    uint32_t nextTier;
    int32_t nextThreshold;  // -1 at the top
    uint32_t lowestShownTier;
    const wchar* caption;   // coded caption template, or null
    const wchar* tooltip;   // coded tooltip template, or null
};
// Progress from 0 to 1 (a next threshold that does not lie above the tier's counts as full).
float AttribTitleProgress(const AttribTitleData& title);
// 1 when title a sorts after title b (top titles first, then category, rank higher first, progress higher
// first; ties put a after b). rankA and rankB are the current tiers' rank numbers.
uint32_t AttribTitleSortsAfter(const AttribTitleData& a, uint32_t rankA, uint32_t rankB, const AttribTitleData& b);

int32_t AttribStatsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t AttribFactionsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t AttribTitlesProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The list frame of a faction or title page, 0 when none.
uint32_t AttribPageGetRows(uint32_t pageFrame);
// The experience bar's tooltip text (scratch coded string).
const wchar* AttribStatsGetExperienceTip();

// ---- Attributes window

enum : unsigned {
    ATTRIB_UI_MSG_PROFESSIONS = 0x1000001d,      // {agent}: the agent's professions changed
    ATTRIB_UI_MSG_DECK_BUILDER_AGENT = 0x10000192, // the agent id as the message word
};
enum : uint32_t {
    ATTRIB_FRAME_CHILD_DECK_ROSTER = 0, // mobile HUD: the deck builder's roster strip
    ATTRIB_FRAME_CHILD_DECK_ROW = 1,    // mobile HUD: its secondary-profession row
    ATTRIB_FRAME_CHILD_DECK_PANE = 2,   // mobile HUD: its attribute pane
    ATTRIB_FRAME_CHILD_STATS = 3,
    ATTRIB_FRAME_CHILD_DOLL = 4,        // the portrait, not on the mobile HUD
    ATTRIB_FRAME_CHILD_TABS = 5,
    ATTRIB_FRAME_CHILD_NAME = 6,
    ATTRIB_FRAME_CHILD_BADGES = 7,      // the local player's badges
    ATTRIB_FRAME_CHILD_PROFESSIONS = 8,
};
// Tabs: 0 general, 1 factions, 2 titles, 3 the deck builder (mobile HUD only); 4 not chosen yet.
enum : uint32_t { ATTRIB_TAB_GENERAL = 0, ATTRIB_TAB_FACTIONS = 1, ATTRIB_TAB_TITLES = 2, ATTRIB_TAB_DECK = 3,
                  ATTRIB_TAB_NONE = 4 };
// The window (the game view's floating dialog "Attributes").
int32_t AttribFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The tab the window opens on: the remembered one, 4 (none yet) and on the desktop 3 mapped.
uint32_t AttribFrameStartTab(uint32_t remembered, bool mobileHud);
// The remembered tab (process-wide; 4 until a tab was chosen), for tests.
uint32_t& AttribFrameRememberedTab();
// The professions text of agent (scratch coded string), null when it has none.
const wchar* AttribFrameProfessions(uint32_t agent);

// The general page (tab 0): the account line (text 59947 with the account name, shown once the name is
// known), the notes text 59946 (shown while not empty) and a statistic section.
enum : uint32_t { ATTRIB_GENERAL_CHILD_ACCOUNT = 1, ATTRIB_GENERAL_CHILD_TEXT = 2, ATTRIB_GENERAL_CHILD_SECTION = 4 };
int32_t AttribGeneralPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The account line's coded text for the account name (the name quoted, so it never reads as markup).
const wchar* AttribGeneralAccountText(const wchar* accountName);
// A statistic section: a header over rows of the account record's numbers, one per kind set in rowKinds.
// Row kinds: 0 the fifth number, 1 the second, 2 the sixth, 3 the fourth (0 shows text 63456), 4 the third,
// 5 the first; each with its label and tooltip, refreshed when the record is set or changes.
constexpr uint32_t ATTRIB_STAT_ROW_KINDS = 6, ATTRIB_STAT_ROW_CHARACTERS = 2;
enum : uint32_t { ATTRIB_SECTION_CHILD_HEADER = 0, ATTRIB_SECTION_CHILD_LIST = 1 };
struct AttribStatSectionCreate {
    uint32_t headerText;
    uint32_t rowKinds; // bit k: a row of kind k (its code in the list)
};
int32_t AttribStatSectionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // const AttribStatSectionCreate*
int32_t AttribStatRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);     // the kind is its code

// ---- The deck builder's attribute pane

enum : unsigned { ATTRIB_PANE_MSG_SET_AGENT = 85 }; // msg: the agent id
enum : uint32_t { ATTRIB_PANE_CHILD_LIST = 0, ATTRIB_PANE_CHILD_HEADER = 1 };
// The header: text 57737 with the agent's unspent points and its total, text 3 without an agent.
int32_t AttribPaneProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
