// UiChInfo.cpp: the character info panel: text lines and mode icons filled from a character's list entry
// and summary, laid out top-down with the icon row beside the name.
#include "Vq/Ui/Char/UiChInfo.h"
#include "Vq/Ui/Char/UiChInfoLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharData.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Ui/Char/UiChSummary.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cstring>

namespace {

// Includes the closing zero, so a name shown has at most 19 characters.
constexpr unsigned UI_CH_INFO_NAME_CHARS = 20;
constexpr unsigned UI_CH_INFO_ICONS = 4;
constexpr uint32_t UI_CH_INFO_TEXT_STYLE_LINE = 0x300;
constexpr int32_t UI_CH_INFO_NAME_TEXT_STYLE = 8;
// Sent to an icon child in place of its index while its bit in m_iconBits is clear.
constexpr uint32_t UI_CH_INFO_ICON_NONE = UI_MODE_ICONS;
constexpr unsigned UI_CH_INFO_APPEARANCE_TAIL = 6; // appearance property choosing the lines' tail text
constexpr float UI_CH_INFO_INDENT = 15;
constexpr float UI_CH_INFO_MIN_WIDTH = 256, UI_CH_INFO_MIN_HEIGHT = 140;
constexpr uint32_t UI_CH_INFO_PLACE = FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT; // 276

// Text ids.
enum : uint32_t {
    UI_CH_INFO_TEXT_NO_PROFESSION = 3,
    UI_CH_INFO_TEXT_NAME = 8,
    UI_CH_INFO_TEXT_TAIL_SET = 10,
    UI_CH_INFO_TEXT_TAIL_CLEAR = 11,
    UI_CH_INFO_TEXT_LOCATION = 455,
    UI_CH_INFO_TEXT_CAMPAIGN_CHARACTER = 456,
    UI_CH_INFO_TEXT_PVP_CHARACTER = 457,
    UI_CH_INFO_TEXT_LEVEL = 458,
    UI_CH_INFO_TEXT_UNAVAILABLE = 460,
    UI_CH_INFO_TEXT_GUILD_HALL = 511,
    UI_CH_INFO_TEXT_TWO_PROFESSIONS = 767,
};

// State bits.
constexpr uint32_t UI_CH_INFO_STATE_PVP = 0x1;
// Set only when the entry was found, its summary was read and it is not outdated.
constexpr uint32_t UI_CH_INFO_STATE_VALID = 0x2;
constexpr uint32_t UI_CH_INFO_STATE_FLAG_A = 0x4;

// The text children in layout order.
constexpr uint32_t s_chInfoLines[] = {
    UI_CH_INFO_CHILD_NAME,        UI_CH_INFO_CHILD_PROFESSIONS, UI_CH_INFO_CHILD_KIND,
    UI_CH_INFO_CHILD_CAMPAIGN,    UI_CH_INFO_CHILD_LEVEL,       UI_CH_INFO_CHILD_LOCATION,
    UI_CH_INFO_CHILD_UNAVAILABLE,
};

void UiChInfoGcSource(const wchar* name, GcCharacterEntry* entry) {
    GcGetCharacterByName(name, entry);
}
// Shared by all panels; ReadEntry calls through it so that a test can supply entries without the
// client's character list.
FUiChInfoGetCharacter s_chInfoGetCharacter = UiChInfoGcSource;

// Maps a value outside the profession table to the one "none" value, so later code needs a single
// range test. Zero passes through and is handled in ShowProfessions.
uint32_t UiChInfoProfession(uint32_t value) {
    return value < CHAR_PROFESSIONS ? value : UI_CH_SUMMARY_PROFESSION_NONE;
}

// Show does the work: it looks up the character, reads the summary, fills or hides the children
// and stores the values that AnswerMsg hands out. It runs once at the end of OnCreate and again
// for each show message, so it must overwrite or hide whatever the last character left. OnLayout
// and OnMeasure work from which children are shown and how large they are, which is why Show ends
// by invalidating the layout.
class UiChInfoPanel : public UiCtlHandler {
public:
    // The children are created first because Show fills them at once. The record is read without a
    // test, so it must point at a create parameter, the name.
    void OnCreate(uintptr_t record) override {
        for (uint32_t code : s_chInfoLines) {
            const uint32_t style = code == UI_CH_INFO_CHILD_UNAVAILABLE ? 0 : UI_CH_INFO_TEXT_STYLE_LINE;
            FrameCreate(frameId, style, code, CtlTextProc, 0, nullptr);
        }
        FrameSetTextStyle(Child(UI_CH_INFO_CHILD_NAME), UI_CH_INFO_NAME_TEXT_STYLE);
        for (uint32_t i = 0; i < UI_CH_INFO_ICONS; ++i)
            FrameCreate(frameId, 0, UI_CH_INFO_CHILD_ICON0 + i, UiCtlModeIconProc, UI_CH_INFO_ICON_NONE,
                        nullptr);
        Show((const wchar*)*(const uintptr_t*)record);
    }

    // Stacks the shown lines from the top, with half a text height above each, then sets the icons
    // in a row to the right of the name.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (layout.width <= 0 || layout.height <= 0) return;
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsShrink(UI_CH_INFO_INDENT, FRAME_MARGINS_LEFT, &margins);
        const float h = FrameGetTextHeight(frameId) / 2;
        float side = 0;
        MathVec2 row = {0, 0};
        for (uint32_t code : s_chInfoLines) {
            const uint32_t child = Child(code);
            // A hidden line takes neither its height nor its gap, so the lines below it move up.
            if (!child || !FrameIsShown(child)) continue;
            if (code == UI_CH_INFO_CHILD_NAME) {
                MathVec2 name;
                FrameGetPreferredSize(&name, child);
                // This must run before the margins shrink for the name, while y1 is still the
                // panel's top edge. With h 8, a name of 100 x 20, the indent of 15 and a panel
                // height of 200, the icons are 28 square and the row starts at x 8 + 100 + 15 =
                // 123, y 200 - 28 = 172.
                side = h + name.y;
                // Why: frame coordinates grow upward, so the row that runs beside the name hangs from the
                // top edge the name is placed under.
                row = {h + name.x + margins.x0, margins.y1 - side};
            }
            FrameMarginsShrink(h, FRAME_MARGINS_TOP, &margins);
            FrameMarginsPlace(child, UI_CH_INFO_PLACE, &margins, nullptr);
        }
        for (uint32_t i = 0; i < UI_CH_INFO_ICONS; ++i) {
            // An icon that is off takes no room, so the others close up. With bits 0x9 and a side
            // of 28, icon 0 is at x 123 and icon 3 at x 151.
            if (!(m_iconBits & (1u << i))) continue;
            if (const uint32_t icon = Child(UI_CH_INFO_CHILD_ICON0 + i))
                FrameSetRect(icon, row, {side, side});
            row.x += side;
        }
    }

    // Repeats the walk of OnLayout with the same indent, gaps and placement flags, adding up the
    // room used; the two must be changed together or lines will not fit the measured size.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // Why: a dimension of 0 or less is unbounded; the lines then take what they need.
        constexpr float UNBOUNDED = 1e6f;
        MathRect margins = {0, 0, measure.width > 0 ? measure.width : UNBOUNDED,
                            measure.height > 0 ? measure.height : UNBOUNDED};
        MathVec2 used = {0, 0};
        const float h = FrameGetTextHeight(frameId) / 2;
        FrameMarginsConsume(UI_CH_INFO_INDENT, FRAME_MARGINS_LEFT, &margins, &used);
        for (uint32_t code : s_chInfoLines) {
            const uint32_t child = Child(code);
            if (!child || !FrameIsShown(child)) continue;
            FrameMarginsConsume(h, FRAME_MARGINS_TOP, &margins, &used);
            FrameMarginsMeasure(child, UI_CH_INFO_PLACE, &margins, &used, nullptr);
        }
        // One more gap closes the stack at the bottom. The result then gets the indent again on
        // the right and is raised to the minimum: used 200 x 180 gives 215 x 180, which becomes
        // 256 x 180.
        FrameMarginsConsume(h, FRAME_MARGINS_TOP, &margins, &used);
        *measure.result = {std::max(UI_CH_INFO_MIN_WIDTH, used.x + UI_CH_INFO_INDENT),
                           std::max(UI_CH_INFO_MIN_HEIGHT, used.y)};
    }

    // Returns true when the message was one of the panel's own. The queries return what the last
    // Show stored and do not look the character up again.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == UI_CH_INFO_MSG_SHOW) {
            Show((const wchar*)msg);
            return true;
        }
        uint32_t value = 0;
        switch (hdr->msgId) {
        case UI_CH_INFO_MSG_CHAPTER:
            // With no character available the chapter is -1, which the caller reads as 0xFFFFFFFF
            // unless it takes the result as signed.
            value = (uint32_t)m_chapter;
            break;
        case UI_CH_INFO_MSG_PVP:
            value = m_state & UI_CH_INFO_STATE_PVP ? 1 : 0;
            break;
        case UI_CH_INFO_MSG_PRIMARY:
            value = m_primary;
            break;
        case UI_CH_INFO_MSG_SECONDARY:
            value = m_secondary;
            break;
        case UI_CH_INFO_MSG_VALID:
            value = m_state & UI_CH_INFO_STATE_VALID ? 1 : 0;
            break;
        default:
            return false;
        }
        // Checked only here because the show message and messages the panel does not know return
        // earlier and need no result.
        if (!result) ASSERT_TEXT("result");
        *(uint32_t*)result = value;
        return true;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void SetText(uint32_t code, const wchar* coded) {
        if (const uint32_t child = Child(code)) CtlTextSetText(child, coded);
    }
    // Joins the line with the tail text that Show chose, so the lines set through here end alike.
    void SetLine(uint32_t code, const wchar* coded, uint32_t tail) {
        SetText(code, TextConcatId(coded, tail));
    }
    void Clear(uint32_t code) {
        if (const uint32_t child = Child(code)) CtlTextSetLiteral(child, u"");
    }
    void ShowChild(uint32_t code, unsigned show) {
        if (const uint32_t child = Child(code)) FrameShow(child, show);
    }

    // The character's entry into entry; false (entry zero) when the list holds no character of that name.
    bool ReadEntry(GcCharacterEntry* entry) const {
        // Zeroed first so that a source which finds nothing and writes nothing leaves an empty
        // name, which cannot equal m_name.
        memset(entry, 0, sizeof(*entry));
        if (!m_name[0]) return false;
        s_chInfoGetCharacter(m_name, entry);
        // The source's name is closed by force before it is compared, so the comparison cannot run
        // past the array.
        entry->name[UI_CH_INFO_NAME_CHARS - 1] = 0;
        // The source returns no success value, so the name in the entry is what tells whether the
        // character was found.
        if (StrCmp(entry->name, m_name) == 0) return true;
        LogMsg(LOG_ERROR,
               "UiChInfoPanel::ReadEntry: the character list holds no entry of the name shown; its "
               "summary is shown as not available");
        return false;
    }

    // Sets the name line in every case, then takes one of two paths: the unavailable line alone,
    // or the full set of lines and icons.
    void Show(const wchar* name) {
        // Why: the name is outside text; characters that a literal may not hold are left out.
        TextCopyLiteral(m_name, name, UI_CH_INFO_NAME_CHARS);
        GcCharacterEntry entry;
        UiChSummary summary;
        uint32_t outdated = 0;
        // The summary is read only if the entry was found; otherwise it keeps its initial values
        // and outdated stays 0.
        const bool valid = ReadEntry(&entry) && summary.ReadEntry(entry, &outdated);
        // Chosen before the availability check because the unavailable line carries the tail too.
        const uint32_t tail = CharDataAppearanceUnpack(UI_CH_INFO_APPEARANCE_TAIL, summary.appearance)
                                  ? UI_CH_INFO_TEXT_TAIL_SET
                                  : UI_CH_INFO_TEXT_TAIL_CLEAR;
        SetText(UI_CH_INFO_CHILD_NAME,
                TextFormat(UI_CH_INFO_TEXT_NAME, TEXT_PARAM_STR1, (const wchar*)m_name));

        // An outdated summary counts as unavailable even though it was read.
        const unsigned shown = valid && !outdated ? 1 : 0;
        for (uint32_t code : {UI_CH_INFO_CHILD_CAMPAIGN, UI_CH_INFO_CHILD_LEVEL, UI_CH_INFO_CHILD_LOCATION,
                              UI_CH_INFO_CHILD_PROFESSIONS, UI_CH_INFO_CHILD_KIND})
            ShowChild(code, shown);
        for (uint32_t i = 0; i < UI_CH_INFO_ICONS; ++i) ShowChild(UI_CH_INFO_CHILD_ICON0 + i, shown);
        // The reverse of the other lines, so the unavailable text and the details never show
        // together.
        ShowChild(UI_CH_INFO_CHILD_UNAVAILABLE, shown ? 0 : 1);
        if (!shown) {
            // Reset so that the queries stop answering for the character shown before. The icon
            // bits can stay, since the icon children are hidden.
            m_chapter = -1;
            m_primary = m_secondary = UI_CH_SUMMARY_PROFESSION_NONE;
            m_state = 0;
            SetLine(UI_CH_INFO_CHILD_UNAVAILABLE, TextGet(UI_CH_INFO_TEXT_UNAVAILABLE), tail);
            FrameInvalidateLayout(frameId);
            return;
        }
        m_chapter = (int32_t)summary.chapter;
        m_primary = UiChInfoProfession(summary.PrimaryProfession());
        m_secondary = UiChInfoProfession(summary.secondary);
        m_state = (summary.pvp ? UI_CH_INFO_STATE_PVP : 0) | UI_CH_INFO_STATE_VALID |
                  (summary.flagA ? UI_CH_INFO_STATE_FLAG_A : 0);
        // The mask 0xB covers bits 0, 1 and 3, which are rewritten for each character, while bit 2
        // is carried over. With flagB and flagC set and flagD clear, the three bits become 0x1 |
        // 0x8 = 0x9.
        m_iconBits = (m_iconBits & ~0xBu) | (summary.flagB ? 0x1 : 0) | (summary.flagD ? 0x2 : 0) |
                     (summary.flagC ? 0x8 : 0);
        ShowLocation(summary);
        // Must come after the loop that shows the lines, because for a PvP character it hides the
        // campaign line again.
        ShowKind(summary, tail);
        SetLine(UI_CH_INFO_CHILD_LEVEL, TextFormat(UI_CH_INFO_TEXT_LEVEL, TEXT_PARAM_NUM1, summary.level),
                tail);
        // Reads m_primary and m_secondary, so both must be set by now.
        ShowProfessions(tail);
        for (uint32_t i = 0; i < UI_CH_INFO_ICONS; ++i) {
            const uint32_t icon = Child(UI_CH_INFO_CHILD_ICON0 + i);
            if (!icon) continue;
            const uint32_t on = m_iconBits & (1u << i) ? 1 : 0;
            FrameSendMsg(icon, UI_CTL_MODE_ICON_MSG_SET_ICON, on ? i : UI_CH_INFO_ICON_NONE, nullptr);
            FrameSendMsg(icon, UI_CTL_MODE_ICON_MSG_TOOLTIP, on, nullptr);
        }
        FrameInvalidateLayout(frameId);
    }

    // The guild hall is tested first, so the map number is neither checked nor looked up for a
    // character in one.
    void ShowLocation(const UiChSummary& summary) {
        if (summary.InGuildHall()) {
            SetText(UI_CH_INFO_CHILD_LOCATION, TextFormat(UI_CH_INFO_TEXT_LOCATION, TEXT_PARAM_SEGMENT1,
                                                          TextGet(UI_CH_INFO_TEXT_GUILD_HALL)));
            return;
        }
        if (summary.map >= MISSIONS) {
            // Why: the map comes from the account server; one outside the table is not looked up.
            LogMsg(LOG_ERROR, "UiChInfoPanel::ShowLocation: map %u is not a mission; no location shown",
                   summary.map);
        }
        // Map 0 clears the line without a log entry; a map of MISSIONS or above has been logged
        // just before and is cleared the same way.
        if (summary.map == 0 || summary.map >= MISSIONS) {
            // Why: the panel is re-targeted; the line must not keep the last character's place.
            Clear(UI_CH_INFO_CHILD_LOCATION);
            return;
        }
        const uint32_t place = ConstMissionGetClientData(summary.map).nameText;
        SetText(UI_CH_INFO_CHILD_LOCATION,
                TextFormat(UI_CH_INFO_TEXT_LOCATION, TEXT_PARAM_SEGMENT1, TextGet(place)));
    }

    void ShowKind(const UiChSummary& summary, uint32_t tail) {
        if (summary.pvp) {
            SetLine(UI_CH_INFO_CHILD_KIND, TextGet(UI_CH_INFO_TEXT_PVP_CHARACTER), tail);
            // The next Show of an available character shows this line again before it comes here.
            ShowChild(UI_CH_INFO_CHILD_CAMPAIGN, 0);
            return;
        }
        SetLine(UI_CH_INFO_CHILD_KIND, TextGet(UI_CH_INFO_TEXT_CAMPAIGN_CHARACTER), tail);
        // Chapter 0 and chapters from CHAPTERS up have no text to look up, so they leave the line
        // empty.
        if (summary.chapter >= 1 && summary.chapter < CHAPTERS)
            SetLine(UI_CH_INFO_CHILD_CAMPAIGN, TextGet(ConstChapterGetText2(summary.chapter)), tail);
        else
            Clear(UI_CH_INFO_CHILD_CAMPAIGN); // Why: as the location: no campaign of the last character
    }

    void ShowProfessions(uint32_t tail) {
        // "None" is folded into 0, so a missing primary has one value to test below.
        const uint32_t primary = m_primary < CHAR_PROFESSIONS ? m_primary : 0;
        const wchar* line = nullptr;
        // A secondary alone is enough for the two-name line, in which a missing primary appears
        // under the name of profession 0. Primary 1 with secondary 0 gives one name, and 0 with 0
        // gives the no-profession text.
        if (m_secondary < CHAR_PROFESSIONS && m_secondary != 0) {
            line = TextFormat(UI_CH_INFO_TEXT_TWO_PROFESSIONS, TEXT_PARAM_SEGMENT1,
                              TextGet(ConstCharGetProfessionName(primary)), TEXT_PARAM_SEGMENT1 + 1,
                              TextGet(ConstCharGetProfessionName(m_secondary)));
        } else if (primary) {
            line = TextGet(ConstCharGetProfessionName(primary));
        } else {
            line = TextGet(UI_CH_INFO_TEXT_NO_PROFESSION);
        }
        SetLine(UI_CH_INFO_CHILD_PROFESSIONS, line, tail);
    }

    wchar m_name[UI_CH_INFO_NAME_CHARS] = {};
    int32_t m_chapter = -1;
    // UI_CH_INFO_STATE bits, replaced as a whole by each Show.
    uint32_t m_state = 0;
    uint32_t m_primary = UI_CH_SUMMARY_PROFESSION_NONE;
    uint32_t m_secondary = UI_CH_SUMMARY_PROFESSION_NONE;
    // Bit i is icon i; OnLayout gives room only to icons whose bit is set.
    uint32_t m_iconBits = 0;
};

} // namespace

int32_t UiChInfoProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<UiChInfoPanel>::Proc(hdr, msg, result);
}

// Null restores the client's list. The change holds for every panel and lasts until the next call,
// so a test should restore it when done.
void UiChInfoSetCharacterSourceForTest(FUiChInfoGetCharacter get) {
    s_chInfoGetCharacter = get ? get : UiChInfoGcSource;
}
