// ActMotd.cpp: the announcement panel: the list built from the message-of-the-day file, the yearly events
// and the weekly rotations; the items that expand and collapse and open the links of their bodies.
#include "Vq/Ui/Account/ActMotd.h"

#include "Vq/Ui/Account/ActLoginLocal.h"

#include "Vq/Const/ConstChar.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiServices.h"

#include "Base/Os/Win32/OsTime.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/TokenTable.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"

#include <algorithm>

namespace {

// Collects the announcements that apply to this player and shows them as a list of expandable
// items. The panel rebuilds the whole list in Refresh: when it is created, when the interface
// scale changes and when a server hello or announcement record arrives. Refresh has ActMotdCollect
// gather the items from the file, the calendar and the weekly keys, then creates one item frame
// for each. An item frame reads its data only while being created and afterwards keeps just its
// expanded state.
constexpr const wchar* MOTD_FORM = u"Motd";
constexpr const wchar* MOTD_CHAT_FILTER_SECTION = u"ChatFilter";
constexpr unsigned MOTD_TEXT_ANNOUNCE = 33250;
constexpr int32_t MOTD_ANNOUNCE_STYLE = 8;
constexpr uint32_t MOTD_VIEW_STYLE = 0x20000;
constexpr uint32_t MOTD_BORDER_ART = 192406, MOTD_BORDER_BLEND = 7, MOTD_BORDER_FLAGS = 26;
constexpr float MOTD_INSET = 16.0f, MOTD_FADE_SECONDS = 0.25f;
constexpr uint32_t MOTD_SOUND_TOGGLE = 175330;
constexpr unsigned MOTD_TOKEN_CHARS = 256, MOTD_LINK_CHARS = 256;
constexpr uint32_t MOTD_HEADER_STYLE = 0x300, MOTD_BODY_STYLE = 0x301;
constexpr uint32_t MOTD_HEADER_TEXT_FLAGS = 272;
constexpr unsigned MOTD_LANGUAGE_CHT = 6;
constexpr unsigned MOTD_CURSOR_HAND = 1;
constexpr float MOTD_ITEM_WIDTH = 310.0f, MOTD_ITEM_LEFT = 20.0f, MOTD_ITEM_TOP = 10.0f, MOTD_ITEM_GAP = 10.0f;
constexpr float MOTD_EXPAND_SIZE = 16.0f;
// Fills the string fields of built-in items. It is not shown, because MotdItemText prefers the
// text id whenever there is one.
constexpr const wchar* MOTD_BUILT_IN_STRING = u"...";

// The low 16 bits stand for languages and the high 16 for territories. Each bit must equal what
// ActMotdViewerFlags computes, 1 << language or 0x10000 << territory; LangCHT, for example, is 1
// << 6 and MOTD_LANGUAGE_CHT is 6.
const TokenEntry s_motdTokens[] = {
    {u"LangEnglish", 0x1},     {u"LangKorean", 0x2},    {u"LangFrench", 0x4},   {u"LangGerman", 0x8},
    {u"LangItalian", 0x10},    {u"LangSpanish", 0x20},  {u"LangCHT", 0x40},     {u"LangCHS", 0x80},
    {u"LangJPN", 0x100},       {u"LangPolish", 0x200},  {u"LangRussian", 0x400}, {u"LocAmerica", 0x10000},
    {u"LocKorea", 0x20000},    {u"LocEurope", 0x40000}, {u"LocCHT", 0x80000},   {u"LocJPN", 0x100000},
    {u"LocCHS", 0x200000},     {u"LocCHN", 0x400000},
};

// The table is filled on the first call only: the comma expression runs Initialize once, while the
// static flag is being initialised.
const CTokenTable& MotdTokens() {
    static CTokenTable table;
    static const bool built = (table.Initialize(arrsize(s_motdTokens), s_motdTokens), true);
    (void)built;
    return table;
}

// The yearly events: month, day, hour of the start and the end; an end before its start lies in Y + 1.
struct MotdYearlyRow {
    uint8_t startMonth, startDay, startHour;
    uint8_t endMonth, endDay, endHour;
    uint32_t headerTextId, bodyTextId;
};
// Starts are always placed in the current year, so the row from 12 December to 2 January cannot
// match once January has begun. The row starting 1 January carries the same texts and covers those
// days. Rows may overlap: from 15 to 17 April two events are listed.
const MotdYearlyRow s_motdYearly[] = {
    {1, 24, 20, 2, 7, 20, 99835, 99836},    {6, 20, 19, 7, 4, 19, 99845, 99846},
    {10, 11, 19, 11, 2, 20, 99855, 99856},  {12, 12, 20, 1, 2, 20, 99859, 99860},
    {1, 1, 0, 1, 2, 20, 99859, 99860},      {3, 7, 19, 3, 21, 19, 99837, 99838},
    {4, 1, 7, 4, 2, 7, 99839, 99840},       {4, 3, 19, 4, 17, 19, 99841, 99842},
    {4, 15, 19, 5, 6, 19, 99843, 79553},    {7, 17, 19, 7, 31, 19, 99847, 99848},
    {8, 18, 19, 9, 1, 19, 99849, 99850},    {9, 6, 19, 9, 20, 19, 99851, 99852},
    {10, 1, 7, 11, 1, 8, 99853, 99854},     {11, 14, 20, 11, 28, 20, 99857, 99858},
};

struct MotdRotationRow {
    unsigned key;
    uint32_t headerTextId, bodyTextId;
};
const MotdRotationRow s_motdRotationA[] = {
    {24, 100075, 100076},  {12, 100069, 100070},  {25, 100073, 100074},
    {23, 100081, 100082},  {128, 100085, 100086}, {129, 100079, 100080},
    {130, 100071, 100072}, {131, 100077, 100078}, {132, 100083, 100084},
};
const MotdRotationRow s_motdRotationB[] = {
    {28, 100057, 100058}, {9, 100065, 100066},  {14, 100063, 100064},
    {92, 100067, 100068}, {6, 100059, 100060},  {30, 100061, 100062},
};

// Seconds since 2001 of a UTC calendar moment; false when the calendar cannot place it.
bool MotdSeconds(uint32_t year, unsigned month, unsigned day, unsigned hour, uint32_t* seconds) {
    const OsTimeDesc desc = {year, month, day, 0, hour, 0, 0};
    const uint64_t fileTime = OsTimeFromDesc(&desc);
    // A time before the 2001 epoch cannot be expressed as unsigned seconds, so the row that asked
    // for it is skipped by the caller.
    if (fileTime < TIME_EPOCH_FILETIME) return false;
    *seconds = TimeFileTimeToSeconds(fileTime);
    return true;
}

// Only space and tab separate flags; any other character, a line break included, becomes part of a
// token.
bool MotdIsBlank(wchar ch) {
    return ch == u' ' || ch == u'\t';
}

// Adds at most one item, the first row with this key. A key that is not in the table adds nothing.
void MotdAddRotation(const MotdRotationRow* rows, unsigned count, unsigned key, std::vector<ActMotdItem>* items) {
    for (unsigned i = 0; i < count; ++i)
        if (rows[i].key == key) {
            items->push_back(
                {MOTD_BUILT_IN_STRING, MOTD_BUILT_IN_STRING, rows[i].headerTextId, rows[i].bodyTextId, 0});
            return;
        }
}

// ---- The panel ----

class ActMotdPanel : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    void OnContent(uintptr_t record) override;
    void OnGetInsets(void* result) override;
    // A rebuild makes new item frames, so the items the player had opened are closed again and
    // only the first one is expanded.
    void OnUiScale(uintptr_t) override { Refresh(); }
    void OnFrameNet(uintptr_t record) override;

private:
    void Refresh();
};

void ActMotdPanel::OnCreate(uintptr_t) {
    const uint32_t announce = FrameCreate(frameId, 0, ACT_MOTD_CHILD_ANNOUNCE, CtlTextProc, 0, u"Announce");
    CtlTextSetText(announce, TextGet(MOTD_TEXT_ANNOUNCE));
    FrameSetTextStyle(announce, MOTD_ANNOUNCE_STYLE);
    const uint32_t view = FrameCreate(frameId, MOTD_VIEW_STYLE, ACT_MOTD_CHILD_LIST, UiCtlViewSkinProc, 0, u"List");
    CtlViewSetPage(view, {0, CtlFrameListProc, 0});
    // The panel starts invisible, and Refresh fades it in only if there is something to show.
    FrameSetOpacity(frameId, 0.0f);
    FrameSubscribeMsg(frameId, FRAME_MSG_LANGUAGE);
    FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
    Refresh();
    // Applied last, when both named children exist.
    FrameApplyForm(frameId, MOTD_FORM);
}

void ActMotdPanel::OnContent(uintptr_t record) {
    const FrameMsgContent& content = *(const FrameMsgContent*)record;
    if (!(content.layerMask & 1u)) return;
    FrameContentAddArtGrid(frameId, content.client, UiArtPath(MOTD_BORDER_ART).text, {128, 128}, MOTD_BORDER_BLEND,
                           MOTD_BORDER_FLAGS, 0, nullptr);
}

void ActMotdPanel::OnGetInsets(void* result) {
    *(MathRect*)result = {MOTD_INSET, MOTD_INSET, MOTD_INSET, MOTD_INSET};
}

void ActMotdPanel::OnFrameNet(uintptr_t record) {
    const FrameMsgPosted& posted = *(const FrameMsgPosted*)record;
    if (posted.type == ACT_REC_SERVER_HELLO || posted.type == ACT_REC_MOTD) Refresh();
}

// Fades out, rebuilds the list and fades in again. With no items at all the panel stays faded out.
void ActMotdPanel::Refresh() {
    FrameFadeOpacity(frameId, 1.0f, 0.0f, MOTD_FADE_SECONDS, 0);
    uint32_t value = (uint32_t)-1;
    const int status = GcGetAuthServerStatus(&value);
    // While the connection is being made the panel stays faded out; a later record refreshes it.
    if (status == -1) return;
    // Status 0 means that value holds the territory. Any other finished status gives -1, which
    // ActMotdViewerFlags treats as territory 0, so announcements still appear without a server
    // answer.
    const int32_t territory = status == 0 ? (int32_t)value : -1;

    HProfile profile = ProfileCreate();
    wchar path[MAX_PATH];
    FileIdToPath(ACT_MOTD_FILE, path);
    bool loaded = false;
    if (HFile probe = FileOpen(path, FILE_OPEN_READ, nullptr)) {
        // Why the probe: a missing file is an ordinary state (no file sent yet), not an error to log.
        HandleClose(probe);
        loaded = ProfileLoad(profile, path) != 0;
    }
    const uint32_t view = FrameGetChild(frameId, ACT_MOTD_CHILD_LIST);
    // Each refresh gives the view a new list page, since item codes start again at 0. The page's
    // frame has to be fetched after this call, not before.
    CtlViewSetPage(view, {0, CtlFrameListProc, 0});
    const uint32_t list = CtlViewGetPage(view);
    std::vector<ActMotdItem> items;
    // Without a readable file the collector gets null and still delivers the yearly events and
    // rotations.
    ActMotdCollect(loaded ? profile : nullptr, ActMotdViewerFlags(territory, TextGetLanguage()), TimeGetSeconds(),
                   ConstCharGetWeeklyA(), ConstCharGetWeeklyB(), &items);
    // Each item frame receives a pointer into the local vector. That holds only because
    // ActMotdEntry::OnCreate reads everything it needs at once and keeps no pointer; the vector
    // must not grow during this loop.
    for (uint32_t code = 0; code < (uint32_t)items.size(); ++code)
        CtlFrameListAddItem(list, 0, code, ActMotdItemProc, (uintptr_t)&items[code]);
    // Closed only after the item frames have taken their texts, as the items' strings were
    // obtained from this profile.
    HandleClose(profile);
    if (!items.empty()) FrameFadeOpacity(frameId, 0.0f, 1.0f, MOTD_FADE_SECONDS, 0);
}

// ---- An item ----

class ActMotdEntry : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void Toggle();
    void OpenLink(uint32_t anchor);
    // Measures a child at the fixed item width, so that wrapped text gets the same height in
    // OnMeasure and OnLayout. A missing child counts as 0 x 0.
    MathVec2 Measure(uint32_t code, float height) const {
        MathVec2 size = {0, 0};
        if (const uint32_t child = Child(code)) FrameMeasure(&size, child, {MOTD_ITEM_WIDTH, height});
        return size;
    }

    bool m_expanded = false;
};

// The text id wins over the string. A plain string is wrapped as a literal, because the text
// controls take coded text; null becomes an empty text.
const wchar* MotdItemText(const wchar* string, uint32_t textId) {
    if (textId != ACT_MOTD_NO_TEXT) return TextGet(textId);
    return TextFormat(ACT_TEXT_LITERAL, ACT_TEXT_PARAM_LITERAL, string ? string : u"");
}

void ActMotdEntry::OnCreate(uintptr_t record) {
    const ActMotdItem* item = *(const ActMotdItem* const*)record;
    if (!item) ASSERT_TEXT("data.createParam");
    const uint32_t expand = FrameCreate(frameId, 0, ACT_MOTD_ITEM_CHILD_EXPAND, UiCtlBtnExpandProc, 0, nullptr);
    const uint32_t header = FrameCreate(frameId, MOTD_HEADER_STYLE, ACT_MOTD_ITEM_CHILD_HEADER, CtlTextMlProc, 0, nullptr);
    const uint32_t body = FrameCreate(frameId, MOTD_BODY_STYLE, ACT_MOTD_ITEM_CHILD_BODY, CtlTextMlProc, 0, nullptr);
    const bool cht = TextGetLanguage() == MOTD_LANGUAGE_CHT;
    FrameSetTextStyle(header, cht ? 1 : 7);
    CtlTextMlSetColor(header, cht ? 0xFFFFFFFFu : 0xFFF0F0F0u);
    CtlTextMlSetTextFlags(header, MOTD_HEADER_TEXT_FLAGS);
    CtlTextMlSetText(header, MotdItemText(item->header, item->headerId));
    CtlTextMlSetText(body, MotdItemText(item->body, item->bodyId));
    FrameSetCursor(header, MOTD_CURSOR_HAND);
    FrameSetCursor(expand, MOTD_CURSOR_HAND);
    FrameShow(body, 0);
    // Goes through Toggle, not a direct show, so that the flag, the body, the size and the
    // button's check mark change together.
    if (item->expanded) Toggle();
}

void ActMotdEntry::Toggle() {
    m_expanded = !m_expanded;
    FrameShow(Child(ACT_MOTD_ITEM_CHILD_BODY), m_expanded);
    // OnMeasure counts the body only while expanded, so the item's height has just changed and the
    // list has to lay out again.
    FrameInvalidateSize(frameId);
    CtlBtnSetChecked(Child(ACT_MOTD_ITEM_CHILD_EXPAND), m_expanded);
}

// The link's parameter is the preferred address; if it is empty, the visible text of the link is
// used instead. Addresses are limited to 255 characters by the buffer.
void ActMotdEntry::OpenLink(uint32_t anchor) {
    wchar url[MOTD_LINK_CHARS] = {};
    const uint32_t body = Child(ACT_MOTD_ITEM_CHILD_BODY);
    CtlTextMlGetAnchorParamText(body, (int32_t)anchor, url, MOTD_LINK_CHARS);
    if (!url[0]) CtlTextMlGetAnchorText(body, (int32_t)anchor, url, MOTD_LINK_CHARS);
    url[MOTD_LINK_CHARS - 1] = 0;
    if (!url[0]) {
        // Why: a link with neither a parameter nor a visible text has nowhere to go.
        LogMsg(LOG_DEBUG, "ActMotdEntry::OpenLink: link %u has no address; nothing opened", anchor);
        return;
    }
    UiOpenUrlWide(url);
}

void ActMotdEntry::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    // A press on the button or the header toggles the item. Notification 8 toggles when it comes
    // from the header, but from the body it means a link, whose index is the first value.
    const bool toggle = (note.childCode == ACT_MOTD_ITEM_CHILD_EXPAND && note.notifyId == FRAME_NOTIFY_MOUSE_DOWN) ||
                        (note.childCode == ACT_MOTD_ITEM_CHILD_HEADER &&
                         (note.notifyId == FRAME_NOTIFY_MOUSE_DOWN || note.notifyId == 8));
    if (toggle) {
        UiPlaySound(UiArtPath(MOTD_SOUND_TOGGLE).text, 0);
        Toggle();
        return;
    }
    if (note.childCode == ACT_MOTD_ITEM_CHILD_BODY && note.notifyId == 8) OpenLink((uint32_t)note.wparam);
}

void ActMotdEntry::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    if (layout.width == 0 || layout.height == 0) return;
    const MathVec2 header = Measure(ACT_MOTD_ITEM_CHILD_HEADER, layout.height);
    const MathVec2 body = Measure(ACT_MOTD_ITEM_CHILD_BODY, layout.height);
    // The y axis runs upwards, so placing starts at the bottom: first the body if shown, then the
    // header above it. With a header 20 high and a body 50 high, the body sits at y = 10, the
    // header at 70 and the button at 20 - 16 + 3 + 70 = 77. Collapsed, the header sits at 10.
    MathVec2 at = {MOTD_ITEM_LEFT, MOTD_ITEM_TOP};
    if (m_expanded) {
        FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_BODY), at, body);
        at.y += body.y + MOTD_ITEM_GAP;
    }
    FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_HEADER), at, header);
    FrameSetRect(Child(ACT_MOTD_ITEM_CHILD_EXPAND), {0, header.y - MOTD_EXPAND_SIZE + 3 + at.y},
                 {MOTD_EXPAND_SIZE, MOTD_EXPAND_SIZE});
}

void ActMotdEntry::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
    const MathVec2 header = Measure(ACT_MOTD_ITEM_CHILD_HEADER, measure.height);
    // Must match the heights OnLayout uses. The same header of 20 and body of 50 give 20 + 2 * 10
    // = 40 collapsed and 40 + 50 + 10 = 100 expanded.
    MathVec2 size = {header.x, header.y + 2 * MOTD_ITEM_TOP};
    if (m_expanded) size.y += Measure(ACT_MOTD_ITEM_CHILD_BODY, measure.height).y + MOTD_ITEM_GAP;
    *measure.result = size;
}

} // namespace

// Turns a list such as "LangGerman LocEurope" into its bits, here 0x8 | 0x40000 = 0x40008. Null or
// blank input is valid and means no flags. One unknown token fails the whole list and leaves
// *flags at 0, even if earlier tokens were known, because the result is stored only at the end.
bool ActMotdParseFlags(const wchar* value, uint32_t* flags) {
    *flags = 0;
    if (!value) return true;
    const CTokenTable& tokens = MotdTokens();
    uint32_t result = 0;
    const wchar* at = value;
    while (*at) {
        while (MotdIsBlank(*at)) ++at;
        // Blanks at the end of the value would otherwise produce an empty token and fail the list.
        if (!*at) break;
        wchar token[MOTD_TOKEN_CHARS + 1];
        unsigned chars = 0;
        // Why the cap: a token longer than the buffer is cut; only its beginning is matched anyway.
        for (; *at && !MotdIsBlank(*at); ++at)
            if (chars < MOTD_TOKEN_CHARS) token[chars++] = *at;
        token[chars] = 0;
        // Match takes the address of a pointer, so it gets a separate one and token itself stays
        // available for the log line.
        const wchar* cursor = token;
        uint32_t bit = 0;
        if (!tokens.Match(&cursor, &bit)) {
            LogMsg(LOG_ERROR, u"ActMotdParseFlags: Unknown flag token '%s' in MotD file", token);
            return false;
        }
        result |= bit;
    }
    *flags = result;
    return true;
}

// Gives at most one territory bit and one language bit: territory 2 with language 3 yields 0x40000
// | 0x8 = 0x40008. A negative territory counts as 0.
uint32_t ActMotdViewerFlags(int32_t territory, unsigned language) {
    if (territory < 0) territory = 0;
    // Why the caps: a server value or language past the table would shift past 32 bits; it matches nothing.
    const uint32_t place = territory < 16 ? 0x10000u << territory : 0;
    const uint32_t speech = language < 16 ? 1u << language : 0;
    return place | speech;
}

// Fills the list in a fixed order: file sections, yearly events, rotation A, rotation B. Earlier
// contents are dropped. Strings of file items come from the profile, so it must stay open as long
// as the items are used.
void ActMotdCollect(HProfile profile, uint32_t viewer, uint32_t seconds, unsigned weekA, unsigned weekB,
                    std::vector<ActMotdItem>* items) {
    items->clear();
    if (profile) {
        HProfSectionEnum sections = ProfSectionEnumCreate(profile);
        while (const wchar* section = ProfSectionEnumNext(sections)) {
            // This section of the file holds no announcement; StrCmpI gives 0 on a match, whatever
            // the case.
            if (!StrCmpI(section, MOTD_CHAT_FILTER_SECTION)) continue;
            uint32_t exact = 0, partial = 0;
            // A section with an unknown flag is left out, and the sections after it are still
            // read.
            if (!ActMotdParseFlags(ProfileGetString(profile, section, u"exact", u"", 0), &exact)) continue;
            if (!ActMotdParseFlags(ProfileGetString(profile, section, u"partial", u"", 0), &partial)) continue;
            // Every bit in exact must belong to the viewer, while one common bit is enough for
            // partial; an empty value sets no condition. For viewer 0x40008, exact 0x8 passes and
            // exact 0xC fails, as a viewer has one language, but partial 0xC passes.
            if ((exact & viewer) != exact) continue;
            if (partial && !(partial & viewer)) continue;
            items->push_back({ProfileGetString(profile, section, u"header", u"", 0),
                              ProfileGetString(profile, section, u"text", u"", 0), ACT_MOTD_NO_TEXT,
                              ACT_MOTD_NO_TEXT, 0});
        }
        HandleClose(sections);
    }
    OsTimeDesc now = {};
    // If the time cannot be split into a date, the yearly events are skipped and the rotations
    // still follow.
    if (OsTimeGetDesc(TimeSecondsToFileTime(seconds), &now)) {
        for (const MotdYearlyRow& row : s_motdYearly) {
            uint32_t start = 0, end = 0;
            // An end month before the start month means the event runs over New Year. For 12
            // December to 2 January, checked in December 2023, the end is placed in 2024.
            const uint32_t endYear = row.endMonth < row.startMonth ? now.year + 1 : now.year;
            if (!MotdSeconds(now.year, row.startMonth, row.startDay, row.startHour, &start)) continue;
            if (!MotdSeconds(endYear, row.endMonth, row.endDay, row.endHour, &end)) continue;
            if (start < seconds && seconds < end)
                items->push_back(
                    {MOTD_BUILT_IN_STRING, MOTD_BUILT_IN_STRING, row.headerTextId, row.bodyTextId, 0});
        }
    }
    MotdAddRotation(s_motdRotationA, arrsize(s_motdRotationA), weekA, items);
    MotdAddRotation(s_motdRotationB, arrsize(s_motdRotationB), weekB, items);
    // The first item, whichever source it came from, is shown open; ActMotdEntry::OnCreate acts on
    // this flag.
    if (!items->empty()) items->front().expanded = 1;
}

int32_t ActMotdProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ActMotdPanel>::Proc(hdr, msg, result);
}

// Frames with this procedure need a pointer to an ActMotdItem as their create parameter; a null
// one stops at the assertion in OnCreate.
int32_t ActMotdItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ActMotdEntry>::Proc(hdr, msg, result);
}
