// GmLabel.cpp: labels: a centred two-line caption that fades in, holds and fades out by itself, the list of
// live labels (only one is meant to show: a new one fades the others away) and the map's name on arrival.
#include "Vq/Ui/Game/GmNotice.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Ui/Game/GmNoticeLocal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// What a label frame is made from.
struct GmLabelCreate {
    // The strings belong to the caller, and GmLabel itself stores neither pointer. The second may
    // be null or empty.
    const wchar* text;
    const wchar* subText;
    int32_t subStyle;
    uint32_t colour;
    // In seconds: the wait before the label appears, the time from then until it starts to go, and
    // the length of each fade.
    float delay, hold, fade;
};

constexpr uint32_t GM_LABEL_CLASS_STYLE = 0x80;
constexpr uint32_t GM_LABEL_TEXT_STYLE = 0x24100;
constexpr int32_t GM_LABEL_MAIN_STYLE = 10;
constexpr int32_t GM_LABEL_SUB_PLAIN = 9;
constexpr int32_t GM_LABEL_SUB_EMPHASIS = 8;
constexpr float GM_LABEL_GAP = 12;
constexpr float GM_LABEL_DEFAULT_HOLD = 4;
constexpr float GM_LABEL_FADE = 2;
constexpr float GM_LABEL_FADE_ALL_SECONDS = 1;
constexpr float GM_LABEL_SUB_DELAY = 1;
constexpr float GM_LABEL_MAX_WHOLE_SECONDS = 65535;
constexpr uint32_t GM_LABEL_ALL_BITS = 0xFFFFFFFF;
enum : uint32_t { GM_LABEL_TIMER_SHOW = 0, GM_LABEL_TIMER_SUB = 1, GM_LABEL_TIMER_FADE = 2 };

constexpr uint32_t GM_LABEL_MISSION_NO_NAME = 646;
constexpr uint32_t GM_LABEL_MAP_OUTPOST = 0;
constexpr uint32_t GM_LABEL_TYPE_GUILD_HALL = 4;
constexpr uint32_t GM_LABEL_TEXT_NONE = 0;
constexpr uint32_t GM_LABEL_TEXT_GUILD = 510;
constexpr uint32_t GM_LABEL_TEXT_HELD_BY = 33061;
constexpr float GM_LABEL_MAP_DELAY = 3, GM_LABEL_MAP_HOLD = 6;
// The second line of the map name by display type 0..19 (GM_LABEL_TEXT_NONE: none; the guild hall's is made
// from its guild).
constexpr uint32_t GM_LABEL_SUBTEXT_BY_TYPE[] = {
    819,   23682, 23681, 0,     0,     31435, 31435, 818,   1213,  820,
    32240, 31434, 23682, 32241, 23681, 23682, 0,     0,     71287, 77605,
};
static_assert(sizeof(GM_LABEL_SUBTEXT_BY_TYPE) / sizeof(GM_LABEL_SUBTEXT_BY_TYPE[0]) == 20);

// Every live label frame, ascending.
std::vector<uint32_t> s_gmLabels;

// A time in whole seconds for the packed word, kept within its 16 bits.
uint32_t GmLabelWholeSeconds(float seconds) {
    // Why: a caller's hold of 5000 s or more (or infinity) must not wrap into the other half of the word.
    if (!(seconds > 0)) return 0;
    // Limits the value before rounding, so 70000 and infinity both give 65535. Zero, negative
    // times and NaN have already returned 0, since none of them is greater than 0.
    return MathRoundUnsigned(std::min(seconds, GM_LABEL_MAX_WHOLE_SECONDS));
}

// The behaviour of a label frame, as static functions without an object. What a label must
// remember is its hold and fade, packed in the frame's param word; the list of live labels is
// shared. Control runs from Create through the show timer to the other two timers, and ends in a
// fade that destroys the frame.
class GmLabel {
public:
    static void Create(const FrameMsgHdr* hdr, const GmLabelCreate& create) {
        const uint32_t frameId = hdr->frameId;
        FrameSetMouseMask(frameId, 0, GM_LABEL_ALL_BITS);
        // Inserts in sorted position, which the binary search in Destroy depends on.
        s_gmLabels.insert(std::lower_bound(s_gmLabels.begin(), s_gmLabels.end(), frameId), frameId);
        // Both arrays are indexed by child code, so the text child must be code 0 and the second
        // line code 1.
        const wchar* texts[] = {create.text, create.subText};
        const int32_t styles[] = {GM_LABEL_MAIN_STYLE, create.subStyle};
        for (uint32_t code : {GM_LABEL_CHILD_TEXT, GM_LABEL_CHILD_SUBTEXT}) {
            // An empty string is treated as none, but the child is still made, because Layout does
            // nothing unless both exist.
            const wchar* text = texts[code] && texts[code][0] ? texts[code] : nullptr;
            const uint32_t child = FrameCreate(frameId, GM_LABEL_TEXT_STYLE, code, CtlTextProc, (uintptr_t)text, nullptr);
            if (!child) continue;
            FrameSetTextStyle(child, styles[code]);
            CtlTextSetColor(child, create.colour);
            // Both lines start invisible; the show and second-line timers fade them in.
            FrameSetOpacity(child, 0);
        }
        *hdr->param = (uintptr_t)(GmLabelWholeSeconds(create.hold) << 16 | GmLabelWholeSeconds(create.fade));
        // A negative, infinite or NaN delay becomes 0. Even then the label starts through the
        // timer, so there is a single path for showing it.
        FrameSetTimer(frameId, GM_LABEL_TIMER_SHOW, std::isfinite(create.delay) ? std::max(create.delay, 0.0f) : 0);
    }

    // A label that GmLabelFadeAll sent away has already left the list, so not finding the frame
    // here is normal.
    static void Destroy(uint32_t frameId) {
        const auto it = std::lower_bound(s_gmLabels.begin(), s_gmLabels.end(), frameId);
        if (it != s_gmLabels.end() && *it == frameId) s_gmLabels.erase(it);
    }

    static void Layout(uint32_t frameId, const FrameMsgLayout& layout) {
        const uint32_t text = FrameGetChild(frameId, GM_LABEL_CHILD_TEXT);
        const uint32_t sub = FrameGetChild(frameId, GM_LABEL_CHILD_SUBTEXT);
        if (!text || !sub) return;
        const MathVec2 available = {layout.width, layout.height};
        MathVec2 t, s;
        FrameMeasure(&t, text, available);
        FrameMeasure(&s, sub, available);
        // A centred block: the second line below the main one, 12 units between them even without it.
        const float subY = layout.height / 2 - (t.y + s.y + GM_LABEL_GAP) / 2;
        FrameSetRect(sub, {layout.width / 2 - s.x / 2, subY}, s);
        FrameSetRect(text, {layout.width / 2 - t.x / 2, subY + s.y + GM_LABEL_GAP}, t);
    }

    static void Timer(const FrameMsgHdr* hdr, uint32_t code) {
        const uint32_t frameId = hdr->frameId;
        // Unpacks what Create stored: hold 4 and fade 2 make 0x00040002, giving 4 from the upper
        // half and 2 from the lower.
        const uint32_t word = (uint32_t)*hdr->param;
        const float hold = (float)(word >> 16), fade = (float)(word & 0xFFFF);
        switch (code) {
        case GM_LABEL_TIMER_SHOW:
            if (const uint32_t text = FrameGetChild(frameId, GM_LABEL_CHILD_TEXT)) FrameFadeOpacity(text, 0, 1, fade, 0);
            FrameSetTimer(frameId, GM_LABEL_TIMER_SUB, GM_LABEL_SUB_DELAY);
            // The hold counts from the start of the fade-in. With hold 4 and fade 2, the main line
            // is full at 2 s, the second line runs from 1 s to 3 s, and the whole label fades from
            // 4 s to 6 s.
            FrameSetTimer(frameId, GM_LABEL_TIMER_FADE, hold);
            break;
        case GM_LABEL_TIMER_SUB:
            if (const uint32_t sub = FrameGetChild(frameId, GM_LABEL_CHILD_SUBTEXT)) FrameFadeOpacity(sub, 0, 1, fade, 0);
            break;
        case GM_LABEL_TIMER_FADE:
            // Fades the label frame itself, not its lines, and has it destroyed at the end; the
            // destroy message then takes it off the list.
            FrameFadeOpacity(frameId, 1, 0, fade, FRAME_FADE_DESTROY);
            break;
        default:
            break;
        }
    }
};

// The second line of a guild's name and tag (text 510), appended to out; false when the guild is unknown.
void GmLabelGuildText(const wchar* name, const wchar* tag, TArray<wchar>* out) {
    TextFormatInto(out, GM_LABEL_TEXT_GUILD, TEXT_PARAM_STR1, name, TEXT_PARAM_STR1 + 1, tag);
}

bool GmLabelGuildLine(uint32_t guild, TArray<wchar>* out) {
    const GmNoticeCalls& calls = GmNoticeCallsGet();
    const wchar* name = calls.guildName(guild);
    const wchar* tag = calls.guildTag(guild);
    // Both parts are needed; if either is missing, out is left as it was and the caller chooses
    // what to do.
    if (!name || !tag) return false;
    GmLabelGuildText(name, tag, out);
    return true;
}

} // namespace

int32_t GmLabelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        *((FrameClassCreate*)msg)->style |= GM_LABEL_CLASS_STYLE;
        break;
    case FRAME_MSG_CREATE:
        // The message points to a word that holds the address of the GmLabelCreate, hence the two
        // steps.
        GmLabel::Create(hdr, *(const GmLabelCreate*)*(const uintptr_t*)msg);
        break;
    case FRAME_MSG_DESTROY:
        GmLabel::Destroy(hdr->frameId);
        break;
    case FRAME_MSG_LAYOUT:
        GmLabel::Layout(hdr->frameId, *(const FrameMsgLayout*)msg);
        break;
    case FRAME_MSG_TIMER:
        GmLabel::Timer(hdr, ((const FrameMsgTimer*)msg)->code);
        break;
    default:
        break;
    }
    // Every message goes on to the base as well, including those handled above.
    return FrameCallBaseProc(hdr, msg, result);
}

void GmLabelFadeAll() {
    for (const uint32_t label : s_gmLabels) {
        // The pending timers go first, or a late show timer would fade the text in again and a
        // late fade timer would restart the fade-out.
        for (uint32_t code : {GM_LABEL_TIMER_SHOW, GM_LABEL_TIMER_SUB, GM_LABEL_TIMER_FADE}) FrameKillTimer(label, code);
        FrameFadeOpacity(label, 1, 0, GM_LABEL_FADE_ALL_SECONDS, FRAME_FADE_DESTROY);
    }
    // The labels leave the list now, not when their frames are destroyed a second later, so a
    // following call does not start their fade over.
    s_gmLabels.clear();
}

// Labels dismissed by GmLabelFadeAll no longer count, while one in its own timed fade-out counts
// until its frame is destroyed.
unsigned GmLabelCount() {
    return (unsigned)s_gmLabels.size();
}

uint32_t GmLabelShow(uint32_t parent, uint32_t childCode, const GmLabelParams& params) {
    if (!params.text || !params.text[0]) {
        LogMsg(LOG_ERROR, "GmLabelShow: a label without text (child code %u) is not shown", childCode);
        return 0;
    }
    // Comes after the text check, so a refused label leaves the current one on screen.
    GmLabelFadeAll();
    // Emphasis applies only when there is a second line to style; otherwise the plain style is
    // used.
    const bool hasSub = params.subText && params.subText[0];
    const GmLabelCreate create = {params.text,
                                  params.subText,
                                  hasSub && params.emphasis ? GM_LABEL_SUB_EMPHASIS : GM_LABEL_SUB_PLAIN,
                                  params.colour,
                                  0,
                                  params.seconds > 0 ? params.seconds : GM_LABEL_DEFAULT_HOLD,
                                  GM_LABEL_FADE};
    // The record is a local, read by GmLabel::Create while the frame is being made.
    return FrameCreate(parent, 0, childCode, GmLabelProc, (uintptr_t)&create, nullptr);
}

uint32_t GmLabelShowMapName(uint32_t parent) {
    const GmNoticeCalls& calls = GmNoticeCallsGet();
    const uint32_t mission = calls.mission();
    // An out-of-range mission is turned away before its name is looked up, and mission 646 shows
    // no name.
    if (mission >= MISSIONS || mission == GM_LABEL_MISSION_NO_NAME) return 0;
    const uint32_t type = calls.displayType();
    // Display types 2, 14 and 18 show the name on a map of any kind, the others only where the map
    // kind is 0. Type 7 on kind 1 shows nothing, while type 2 on kind 1 goes on.
    if (type != 2 && type != 14 && type != 18 && calls.mapKind() != GM_LABEL_MAP_OUTPOST) return 0;
    const uint32_t nameText = calls.missionNameText(mission);
    TArray<wchar> text, subText;
    TextFormatInto(&text, nameText);
    int32_t subStyle = GM_LABEL_SUB_PLAIN;
    if (type == GM_LABEL_TYPE_GUILD_HALL) {
        const uint32_t guild = calls.hallGuild();
        if (guild && GmLabelGuildLine(guild, &subText))
            subStyle = GM_LABEL_SUB_EMPHASIS;
        else
            // Why: the hall's guild comes with the server's records; without it the name shows alone.
            LogMsg(LOG_ERROR, "GmLabelShowMapName: the guild of hall mission %u is unknown; no second line", mission);
    } else if (type < sizeof(GM_LABEL_SUBTEXT_BY_TYPE) / sizeof(GM_LABEL_SUBTEXT_BY_TYPE[0]) &&
               GM_LABEL_SUBTEXT_BY_TYPE[type] != GM_LABEL_TEXT_NONE) {
        // Type 5 gives text 31435. Types 3, 16 and 17 hold 0 in the table, and a type above 19
        // lies outside it, so for these subText stays empty.
        TextFormatInto(&subText, GM_LABEL_SUBTEXT_BY_TYPE[type]);
    }
    if (calls.missionGuildMap(mission)) {
        // Without a holder the second line chosen above stays as it is, style included.
        if (const GuildListEntry* holder = calls.mapGuild(mission)) {
            TArray<wchar> guildLine, held;
            GmLabelGuildText(holder->name, holder->tag, &guildLine);
            // A map without a second line of its own names only the holding guild.
            if (subText.Count())
                TextFormatInto(&held, GM_LABEL_TEXT_HELD_BY, TEXT_PARAM_SEGMENT1, subText.Ptr(),
                               TEXT_PARAM_SEGMENT1 + 1, guildLine.Ptr());
            else
                held.Assign(guildLine.Ptr(), guildLine.Count());
            // The line is built in held and copied back afterwards, because subText is itself an
            // input to the formatting.
            subText.Assign(held.Ptr(), held.Count());
            subStyle = GM_LABEL_SUB_EMPHASIS;
        }
    }
    // Done only once the name is certain to be shown; the early returns above leave the current
    // label alone.
    GmLabelFadeAll();
    // An empty second line is passed as null. With delay 3, hold 6 and fade 2, the name begins to
    // appear at 3 s, starts to fade at 9 s and is gone at 11 s.
    const GmLabelCreate create = {text.Ptr(), subText.Count() ? subText.Ptr() : nullptr, subStyle, 0,
                                  GM_LABEL_MAP_DELAY, GM_LABEL_MAP_HOLD, GM_LABEL_FADE};
    return FrameCreate(parent, 0, 0, GmLabelProc, (uintptr_t)&create, nullptr);
}
