// AtName.cpp: the labels over agents: the name label (name, description and the player's badges, fading
// with distance), the party label (a count and the party icon, or a player's name) and the image label kept on
// the screen's edges.
#include "Vq/Ui/Game/AgentText/AtLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Feat/FeatBoard.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// These bits share m_flags with the AT_FLAG_ values of the base classes, so a new one must not
// overlap them.
constexpr uint32_t AT_NAME_FLAG_HIGHLIGHT = 0x200, AT_NAME_FLAG_NO_DESC = 0x400;
constexpr uint32_t AT_NAME_CHILD_NAME = 0, AT_NAME_CHILD_DESC = 1, AT_NAME_CHILD_BADGES = 7;
constexpr uint32_t AT_NAME_TEXT_STYLE = 0x300, AT_NAME_TEXT_FLAG = 0x10;
constexpr uint32_t AT_NAME_PREF_OPAQUE = 60;
constexpr uint32_t AT_CHAR_FLAG_HIGHLIGHT = 0x80000000u;
constexpr float AT_NAME_MAX_WIDTH = 400;
// The distance fade: opaque within 1,000 units, 0.55 from 3,000.
// The highlight framing the name (layer 5) and the frame behind a label with a description (layer 7).
constexpr uint32_t AT_NAME_ART_HIGHLIGHT = 379423, AT_NAME_ART_FRAME = 143005, AT_NAME_ART_BLEND = 402;
constexpr float AT_NAME_HIGHLIGHT_MARGIN = 5, AT_NAME_FRAME_GROW_X = 7, AT_NAME_FRAME_GROW_Y = 9;
// Distances are compared squared, which saves the root: 1,000 squared is 1,000,000, and adding the
// span of 8,000,000 gives 9,000,000, which is 3,000 squared.
constexpr float AT_FADE_NEAR_SQ = 1000000, AT_FADE_SPAN_SQ = 8000000, AT_FADE_MIN = 0.55f;

constexpr uint32_t AT_PARTY_CHILD_TEXT = 4, AT_PARTY_CHILD_NAME = 5, AT_PARTY_CHILD_ICON = 6;
constexpr uint32_t AT_PARTY_TEXT_COUNT = 4, AT_PARTY_TEXT_STYLE = 0xa4000, AT_PARTY_NAME_STYLE = 0xa300;
constexpr uint32_t AT_PARTY_ICON_STYLE = 0x300, AT_PARTY_LABEL_FLAGS = 0x31;
constexpr float AT_PARTY_ICON = 16;

// An unset callback answers 0, which the callers here treat as no player or no flags, so lookups
// can be nested without checks in between.
uint32_t AtCall(uint32_t (*call)(uint32_t), uint32_t value) {
    return call ? call(value) : 0;
}

uint32_t AtChild(uint32_t frameId, uint32_t code) {
    return FrameGetChild(frameId, code);
}

// Treats a hidden child like a missing one, so a hidden description or badge list takes no room in
// measuring and layout.
uint32_t AtShownChild(uint32_t frameId, uint32_t code) {
    const uint32_t child = FrameGetChild(frameId, code);
    return child && FrameIsShown(child) ? child : 0;
}

// A missing child measures as zero by zero, and negative room, as in a very small label, is raised
// to zero before the child sees it.
MathVec2 AtMeasureChild(uint32_t child, float width, float height) {
    MathVec2 size = {0, 0};
    if (child) FrameMeasure(&size, child, {std::max(width, 0.0f), std::max(height, 0.0f)});
    return size;
}

// The name and description lines are made once in Create and later only refilled, shown or hidden;
// the badge list is made when first needed. MeasureLabel and LayoutChildren use matching margins
// and must be changed together, and LayoutChildren records where the name lies for the highlight
// that Content draws.
class AtName : public AtAvoid {
public:
    AtName(uint32_t frameId, uint32_t agent) : AtAvoid(frameId, agent) {}

    void Create(const AtNameCreate& create) {
        for (uint32_t code : {AT_NAME_CHILD_NAME, AT_NAME_CHILD_DESC}) {
            const uint32_t child = FrameCreate(m_frameId, AT_NAME_TEXT_STYLE, code, CtlTextMlProc, 0, nullptr);
            if (child) FrameSetMouseMask(child, 0, 0xFFFFFFFF);
        }
        const AtCalls& calls = AtCallsGet();
        // Just the starting state; OnFlags keeps the highlight current afterwards.
        if (AtCall(calls.avGetCharFlags, m_agent) & AT_CHAR_FLAG_HIGHLIGHT) m_flags |= AT_NAME_FLAG_HIGHLIGHT;
        // Apply has to come before UpdateBadges, which reads the no-description flag to choose the
        // compact form.
        Apply(create);
        m_playerFlags = AtCall(calls.playerFlags, AtCall(calls.avGetPlayerId, m_agent));
        UpdateBadges();
        FrameSubscribeMsg(m_frameId, UI_MSG_AGENT_009);
        FrameSubscribeMsg(m_frameId, UI_MSG_GAME_01C);
        FrameSubscribeMsg(m_frameId, UI_MSG_GAME_067);
        FrameSubscribeMsg(m_frameId, PREF_MSG_FLAG);
        // The preference asks for opaque labels, hence the negation. With fading on, this also
        // sets the first opacity.
        SetFading(!AtCall(calls.prefFlag, AT_NAME_PREF_OPAQUE));
    }

    // Name, description, colours, styles and the flags they drive, at creation and on 0x1000001c.
    void Apply(const AtNameCreate& record) {
        // Clears the bits that belong to the record so that a new one starts afresh. The highlight
        // bit is left out because it comes from the agent's character flags, not from this record.
        m_flags &= ~(AT_FLAG_BACKGROUND | AT_FLAG_DARK | AT_FLAG_CLICKABLE | AT_NAME_FLAG_NO_DESC);
        if (record.background) m_flags |= AT_FLAG_BACKGROUND;
        if (record.clickable) m_flags |= AT_FLAG_CLICKABLE;
        SetLine(AT_NAME_CHILD_NAME, NameText(record.name), record.nameColour, record.nameTextFlags, record.nameStyle);
        const uint32_t desc = AtChild(m_frameId, AT_NAME_CHILD_DESC);
        // An empty description counts as none. The line is then hidden and not destroyed, so a
        // later record with a description can show it again.
        if (record.description && record.description[0]) {
            SetLine(AT_NAME_CHILD_DESC, record.description, record.descriptionColour, record.nameTextFlags,
                    record.descriptionStyle);
            if (desc) FrameShow(desc, 1);
        } else {
            if (desc) FrameShow(desc, 0);
            m_flags |= AT_NAME_FLAG_NO_DESC;
        }
    }

    // A player's own name is shown quoted: the markup shows its characters as they are, so no player can
    // plant colours, links or images in other clients' labels.
    const wchar* NameText(const wchar* coded) const {
        // Three sources in order: the player's raw name, quoted, then the record's name if it is a
        // valid coded string, and otherwise text 1. For a player with a raw name the record's name
        // is therefore ignored.
        const AtCalls& calls = AtCallsGet();
        const uint32_t player = AtCall(calls.avGetPlayerId, m_agent);
        const wchar* raw = player && calls.playerRawName ? calls.playerRawName(player) : nullptr;
        if (raw) return GmAgentNameQuote(raw);
        return coded && TextValidateCoded(coded) ? coded : TextGet(1);
    }

    void SetLine(uint32_t code, const wchar* coded, uint32_t colour, uint32_t textFlags, uint32_t style) {
        const uint32_t child = AtChild(m_frameId, code);
        if (!child) return;
        FrameSendMsg(child, CTLTEXTML_MSG_SET_TEXT, (uintptr_t)coded, nullptr);
        // A colour whose top byte is zero means that none was given, and the line keeps the one it
        // has: 0x00FF0000 is skipped, 0xFFFF0000 is sent.
        if (colour >> 24) FrameSendMsg(child, CTLTEXTML_MSG_SET_COLOR, (uintptr_t)&colour, nullptr);
        FrameSendMsg(child, CTLTEXTML_MSG_SET_TEXT_FLAGS, textFlags | AT_NAME_TEXT_FLAG, nullptr);
        // A style word of -1 names the default, which the line already has.
        if ((int32_t)style != FRAME_TEXT_STYLE_DEFAULT) FrameSetTextStyle(child, (int32_t)style);
    }

    // Brings the badge list in line with m_playerFlags and the no-description flag, so it has to
    // run after either changes. With no flags an existing list is hidden, and none is created.
    void UpdateBadges() {
        uint32_t badges = AtChild(m_frameId, AT_NAME_CHILD_BADGES);
        if (!m_playerFlags) {
            if (badges) FrameShow(badges, 0);
            return;
        }
        if (!badges) {
            badges = FrameCreate(m_frameId, 0, AT_NAME_CHILD_BADGES, GmCtlBadgeListProc, m_playerFlags, nullptr);
            if (!badges) return;
            FrameSetMouseMask(badges, 0, 0xFFFFFFFF);
        }
        FrameShow(badges, 1);
        // Sent to a new list as well as an old one, so both paths end in the same state. Without a
        // description the list is compact.
        FrameSendMsg(badges, GM_CTL_BADGE_LIST_MSG_SET_BITS, m_playerFlags, nullptr);
        FrameSendMsg(badges, GM_CTL_BADGE_LIST_MSG_SET_COMPACT, (m_flags & AT_NAME_FLAG_NO_DESC) ? 1 : 0, nullptr);
        FrameInvalidateLayout(m_frameId);
    }

    // Fading follows the time-step message. The direct call to Fade sets the opacity at once
    // instead of at the next step, and switching off restores full opacity, which would otherwise
    // stay at the last faded value.
    void SetFading(bool fading) {
        if (fading) {
            FrameSubscribeMsg(m_frameId, FRAME_MSG_TIME_STEP);
            Fade();
        } else {
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TIME_STEP);
            FrameSetOpacity(m_frameId, 1);
        }
    }

    void Fade() {
        const AtCalls& calls = AtCallsGet();
        // The agent may be gone while its label still exists, so it is validated before its
        // position is asked for; the opacity then stays as it was.
        if (!calls.avValidate(m_agent)) return;
        const MathVec3 eye = calls.camEye(), at = calls.avGetPosition(m_agent);
        const float dx = at.x - eye.x, dy = at.y - eye.y, dz = at.z - eye.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (std::isnan(d2)) return; // no distance: the label keeps its opacity
        // At a distance of 2,000, d2 is 4,000,000 and t is 3,000,000 / 8,000,000 = 0.375, so the
        // opacity is 0.625 * 0.45 + 0.55, about 0.83. The clamp holds it at 1 when nearer than
        // 1,000 and at 0.55 beyond 3,000.
        const float t = std::clamp((d2 - AT_FADE_NEAR_SQ) / AT_FADE_SPAN_SQ, 0.0f, 1.0f);
        FrameSetOpacity(m_frameId, (1 - t) * (1 - AT_FADE_MIN) + AT_FADE_MIN);
    }

    void LayoutChildren(const FrameMsgLayout& layout) {
        const float w = layout.width, h = layout.height;
        const uint32_t name = AtChild(m_frameId, AT_NAME_CHILD_NAME);
        // The 2 taken off the width is what MeasureLabel added, so the name gets the width it was
        // measured with and wraps the same way.
        const MathVec2 nameSize = AtMeasureChild(name, std::min(w - 2, AT_NAME_MAX_WIDTH), h - 1);
        if (name) FrameSetRect(name, {1, h - nameSize.y - 1}, nameSize);
        // Kept for Content, which frames this rectangle with the highlight; it must equal the
        // rectangle given to the name child.
        m_nameRect = {1, h - nameSize.y - 1, 1 + nameSize.x, h - 1};
        if (const uint32_t badges = AtShownChild(m_frameId, AT_NAME_CHILD_BADGES)) {
            // The list gets 4 extra units of width for each set bit in the player flags, so three
            // flags add 12.
            const float bits = (float)std::popcount(m_playerFlags);
            FrameSetRect(badges, {nameSize.x + 3, h - nameSize.y - 2},
                         {std::max(w - 1 - nameSize.x + 4 * bits, 0.0f), nameSize.y + 4});
        }
        // The description takes what the name leaves. The 6 is the gap of 5 and the margin of 1
        // from MeasureLabel: a name 16 high and a description 20 high measure 42, and 42 - 16 - 6
        // gives the 20 back.
        if (const uint32_t desc = AtShownChild(m_frameId, AT_NAME_CHILD_DESC))
            FrameSetRect(desc, {1, 1}, {std::max(w - 2, 0.0f), std::max(h - nameSize.y - 6, 0.0f)});
    }

    // The badges stand beside the name and add to its width, while the description has a row of
    // its own, so the wider of the two rows decides the width and the heights add up.
    MathVec2 MeasureLabel(const FrameMsgMeasure& measure) const {
        const float width = measure.width > 0 ? std::min(measure.width, AT_NAME_MAX_WIDTH) : AT_NAME_MAX_WIDTH;
        const uint32_t name = AtChild(m_frameId, AT_NAME_CHILD_NAME);
        MathVec2 size = AtMeasureChild(name, width, measure.height);
        if (const uint32_t badges = AtShownChild(m_frameId, AT_NAME_CHILD_BADGES)) {
            MathVec2 badgeSize;
            FrameGetPreferredSize(&badgeSize, badges);
            size.x += 4 + badgeSize.x;
        }
        if (const uint32_t desc = AtShownChild(m_frameId, AT_NAME_CHILD_DESC)) {
            const MathVec2 descSize = AtMeasureChild(desc, width, measure.height);
            size.x = std::max(size.x, descSize.x);
            size.y += descSize.y + 5;
        }
        return {size.x + 2, size.y + 1};
    }

    void OnFlags(const AtAgentFlags& record) {
        if (record.agent != m_agent) return; // the view's broadcasts reach every label
        // Takes over the highlight bit alone; the record's other flags do not touch m_flags.
        m_flags = (record.flags & AT_CHAR_FLAG_HIGHLIGHT) ? (m_flags | AT_NAME_FLAG_HIGHLIGHT)
                                                          : (m_flags & ~AT_NAME_FLAG_HIGHLIGHT);
        // 32 is bit 5, the layer of the highlight art and the bit that Content tests, so the other
        // layers are not redrawn.
        FrameContentInvalidateLayers(m_frameId, 32);
    }

    // The record has the same type as the one used at creation, but it is broadcast, so one for
    // another agent is dropped. Text and flags are applied before the badges, which depend on
    // them.
    void OnNewText(const AtNameCreate& record) {
        if (record.agent != m_agent) return;
        Apply(record);
        UpdateBadges();
        FrameInvalidateLayout(m_frameId);
        // 33 is layer 5 for the highlight plus layer 0 for the background. The highlight frames
        // the name, whose size may have changed with the text.
        FrameContentInvalidateLayers(m_frameId, (m_flags & AT_NAME_FLAG_HIGHLIGHT) ? 33 : 1);
    }

    void OnPlayerFlags(const AtPlayerFlags& record) {
        // This record names a player and not an agent, so the label's agent is mapped to its
        // player first. A result of 0 means that the agent has no player, and the record is
        // ignored.
        const uint32_t player = AtCall(AtCallsGet().avGetPlayerId, m_agent);
        if (!player || record.player != player) return;
        m_playerFlags = record.flags;
        UpdateBadges();
    }

    // The highlight and, with a description, the framed background; true when the standard background of
    // the base is not wanted.
    bool Content(const FrameMsgContent& content) const {
        if ((m_flags & AT_NAME_FLAG_HIGHLIGHT) && (content.layerMask & 32)) {
            const MathRect r = {m_nameRect.x0 - AT_NAME_HIGHLIGHT_MARGIN, m_nameRect.y0 - AT_NAME_HIGHLIGHT_MARGIN,
                                m_nameRect.x1 + AT_NAME_HIGHLIGHT_MARGIN, m_nameRect.y1 + AT_NAME_HIGHLIGHT_MARGIN};
            FrameContentAddArt(m_frameId, r, UiArtPath(AT_NAME_ART_HIGHLIGHT).text, {32, 32}, {0, 0}, {32, 32},
                               AT_NAME_ART_BLEND, 0, 5, nullptr);
        }
        // Without a background, or without a description to frame, the base draws what it needs;
        // the highlight above has been added by then in either case.
        if (!(m_flags & AT_FLAG_BACKGROUND) || (m_flags & AT_NAME_FLAG_NO_DESC)) return false;
        if (content.layerMask & 1) {
            // The frame reaches beyond the label on each side: a label of 100 by 40 gets a
            // rectangle from -7, -9 to 107, 49.
            const MathRect r = {-AT_NAME_FRAME_GROW_X, -AT_NAME_FRAME_GROW_Y, content.width + AT_NAME_FRAME_GROW_X,
                                content.height + AT_NAME_FRAME_GROW_Y};
            FrameContentAddArtGrid(m_frameId, r, UiArtPath(AT_NAME_ART_FRAME).text, {32, 32}, AT_NAME_ART_BLEND, 0, 7,
                                   nullptr);
        }
        // Returned even when layer 0 is not being drawn, so that the base does not add its
        // standard background in that pass.
        return true;
    }

    uint32_t m_playerFlags = 0;
    MathRect m_nameRect = {};
};

// Takes one of two forms, fixed at creation: a single player's name, or a count with an icon
// beside it. The layout and measuring code finds out which by looking at the children that exist.
class AtParty : public AtAvoid {
public:
    AtParty(uint32_t frameId, uint32_t agent) : AtAvoid(frameId, agent) {}

    void Create(const AtPartyCreate& create) {
        // Stored in the object because the child controls are sent its address, not its value.
        m_colour = create.colour;
        m_flags |= AT_PARTY_LABEL_FLAGS;
        FrameSetTextStyle(m_frameId, 0);
        // A count of 0 is treated like 1: the player's name is shown, without an icon.
        if (create.count <= 1) {
            const uint32_t name =
                FrameCreate(m_frameId, AT_PARTY_NAME_STYLE, AT_PARTY_CHILD_NAME, GmAgentNameProc, 0, nullptr);
            if (!name) return;
            FrameSendMsg(name, AGENT_NAME_MSG_SET_PLAYER, create.player, nullptr);
            FrameSendMsg(name, AGENT_NAME_MSG_COLOR, (uintptr_t)&m_colour, nullptr);
            FrameSendMsg(name, AGENT_NAME_MSG_TEXT_FLAGS, AT_NAME_TEXT_FLAG, nullptr);
            return;
        }
        const uint32_t text = FrameCreate(m_frameId, AT_PARTY_TEXT_STYLE, AT_PARTY_CHILD_TEXT, CtlTextProc,
                                          (uintptr_t)TextFormat(AT_PARTY_TEXT_COUNT, TEXT_PARAM_NUM1, create.count),
                                          nullptr);
        if (text) {
            FrameSendMsg(text, CTLTEXT_MSG_SET_COLOR, (uintptr_t)&m_colour, nullptr);
            FrameSendMsg(text, CTLTEXT_MSG_SET_TEXT_FLAGS, AT_NAME_TEXT_FLAG, nullptr);
        }
        // The party icon's art is not in the content yet: the icon keeps its place, empty.
        FrameCreate(m_frameId, AT_PARTY_ICON_STYLE, AT_PARTY_CHILD_ICON, CtlImageListProc, 0, nullptr);
    }

    // Create makes either the count or the name child and not both, so the first one found is the
    // label's text. The result is 0 if that child could not be created.
    uint32_t TextChild() const {
        const uint32_t text = AtChild(m_frameId, AT_PARTY_CHILD_TEXT);
        return text ? text : AtChild(m_frameId, AT_PARTY_CHILD_NAME);
    }

    // Text and icon are centred separately on the height. Without a text child the size stays zero
    // and the icon moves to x = 3.
    void LayoutChildren(const FrameMsgLayout& layout) {
        const uint32_t text = TextChild();
        MathVec2 size = {0, 0};
        if (text) {
            FrameGetPreferredSize(&size, text);
            FrameSetRect(text, {2, (layout.height - size.y) / 2}, size);
        }
        if (const uint32_t icon = AtChild(m_frameId, AT_PARTY_CHILD_ICON))
            FrameSetRect(icon, {size.x + 3, (layout.height - AT_PARTY_ICON) / 2}, {AT_PARTY_ICON, AT_PARTY_ICON});
    }

    // A text of 20 by 12 with the icon gives 20 + 17 + 4 = 41 by 16 + 4 = 20. LayoutChildren then
    // puts the icon at x = 23 to 39, which leaves a margin of 2.
    MathVec2 MeasureLabel() const {
        MathVec2 size = {0, 0};
        if (const uint32_t text = TextChild()) FrameGetPreferredSize(&size, text);
        if (AtChild(m_frameId, AT_PARTY_CHILD_ICON)) {
            size.x += AT_PARTY_ICON + 1;
            size.y = std::max(size.y, AT_PARTY_ICON);
        }
        return {size.x + 4, size.y + 4};
    }

    uint32_t m_colour = 0;
};

// Draws one image from a list at a fixed offset in the label. The drawing and measuring are done
// in AtImageFrameProc; the object holds the record and the reference to the list.
class AtImage : public AtBaseEdge {
public:
    AtImage(uint32_t frameId, const AtImageCreate& create) : AtBaseEdge(frameId, create.agent), m_create(create) {
        m_flags |= AT_FLAG_HIGH_ABOVE;
        // The label keeps a reference of its own: the sender may close its list first.
        m_create.list = (HFrameImageList)HandleDuplicate(m_create.list);
    }
    ~AtImage() override {
        if (m_create.list) HandleClose(m_create.list);
    }

    // Its list member is the duplicate made in the constructor and closed in the destructor, so
    // copying this object would close the same handle twice.
    AtImageCreate m_create;
};

// The slot is filled with a pointer to the derived class and read back as AtBase, so AtBase must
// stay at the start of each label class. The downcasts in the procedures hold because each
// procedure stores just its own type.
AtBase* AtLabelObject(const FrameMsgHdr* hdr) {
    return hdr->param ? (AtBase*)*hdr->param : nullptr;
}

// For the create message, msg points to a slot that holds the record's address, hence the double
// step. A null at either level is logged and hides the frame, and the caller then makes no object.
template <typename T> const T* AtCreateRecord(const char* proc, const FrameMsgHdr* hdr, uintptr_t msg) {
    const T* create = msg ? (const T*)*(const uintptr_t*)msg : nullptr;
    if (!create) {
        LogMsg(LOG_ERROR, "%s: frame %u made without a create record; it stays empty", proc, hdr->frameId);
        FrameShow(hdr->frameId, 0);
    }
    return create;
}

// The slot is cleared before the delete, so a later message finds no object. The virtual
// destructor lets AtImage release its list through the AtBase pointer.
int32_t AtLabelDestroy(const FrameMsgHdr* hdr, AtBase* label, uintptr_t msg, void* result) {
    if (label) {
        *hdr->param = 0;
        delete label;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Negative positions are allowed, but negative sizes, infinities and NaN are refused, because
// these numbers go straight into the label's measured size and drawing rectangle.
bool AtFiniteCreate(const AtImageCreate& c) {
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.width) && std::isfinite(c.height) &&
           c.width >= 0 && c.height >= 0;
}

} // namespace

// Cases that break go on to AtBaseFrameProc, so the label's own work is done before the base's.
// Layout, and measuring with an object, are answered here and do not reach the base.
int32_t AtNameFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    AtName* label = static_cast<AtName*>(AtLabelObject(hdr));
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const AtNameCreate* create = AtCreateRecord<AtNameCreate>("AtNameFrameProc", hdr, msg);
        if (!create) break;
        // Tested even though a player's raw name could replace it later: a record without a name
        // makes no label at all.
        if (!create->name) {
            LogMsg(LOG_ERROR, "AtNameFrameProc: agent %u: a name label without a name stays empty", create->agent);
            FrameShow(hdr->frameId, 0);
            break;
        }
        label = new AtName(hdr->frameId, create->agent);
        *hdr->param = (uintptr_t)label;
        label->Create(*create);
        break;
    }
    case FRAME_MSG_DESTROY:
        return AtLabelDestroy(hdr, label, msg, result);
    case FRAME_MSG_LAYOUT:
        if (label) label->LayoutChildren(*(const FrameMsgLayout*)msg);
        return 1;
    case FRAME_MSG_MEASURE:
        if (!label) break;
        *((const FrameMsgMeasure*)msg)->result = label->MeasureLabel(*(const FrameMsgMeasure*)msg);
        return 1;
    case FRAME_MSG_TIME_STEP:
        if (label) label->Fade();
        break;
    case FRAME_MSG_CONTENT:
        // Content returning true goes directly to FrameCallBaseProc, which leaves out the standard
        // background of AtBaseFrameProc.
        if (label && label->Content(*(const FrameMsgContent*)msg)) return FrameCallBaseProc(hdr, msg, result);
        break;
    case UI_MSG_AGENT_009:
        if (label && msg) label->OnFlags(*(const AtAgentFlags*)msg);
        break;
    case UI_MSG_GAME_01C:
        if (label && msg) label->OnNewText(*(const AtNameCreate*)msg);
        break;
    case UI_MSG_GAME_067:
        if (label && msg) label->OnPlayerFlags(*(const AtPlayerFlags*)msg);
        break;
    case PREF_MSG_FLAG: {
        const PrefMsg* pref = (const PrefMsg*)msg;
        // Other preferences arrive through the same message and are passed over. A nonzero payload
        // means opaque, so it turns fading off.
        if (label && pref && pref->pref == AT_NAME_PREF_OPAQUE) label->SetFading(!pref->payload);
        break;
    }
    default:
        break;
    }
    return AtBaseFrameProc(hdr, msg, result);
}

int32_t AtPartyFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    AtParty* label = static_cast<AtParty*>(AtLabelObject(hdr));
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const AtPartyCreate* create = AtCreateRecord<AtPartyCreate>("AtPartyFrameProc", hdr, msg);
        if (!create) break;
        // The create record names a player, so the agent the label belongs to is looked up here;
        // it is 0 if that callback is unset.
        label = new AtParty(hdr->frameId, AtCall(AtCallsGet().playerAgent, create->player));
        *hdr->param = (uintptr_t)label;
        label->Create(*create);
        break;
    }
    case FRAME_MSG_DESTROY:
        return AtLabelDestroy(hdr, label, msg, result);
    case FRAME_MSG_CONTENT:
        // Skips AtBaseFrameProc, so none of its drawing is done for a party label.
        return FrameCallBaseProc(hdr, msg, result);
    case FRAME_MSG_LAYOUT:
        if (label) label->LayoutChildren(*(const FrameMsgLayout*)msg);
        return 1;
    case FRAME_MSG_MEASURE:
        if (!label) break;
        *((const FrameMsgMeasure*)msg)->result = label->MeasureLabel();
        return 1;
    default:
        break;
    }
    return AtBaseFrameProc(hdr, msg, result);
}

int32_t AtImageFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    AtImage* label = static_cast<AtImage*>(AtLabelObject(hdr));
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const AtImageCreate* create = AtCreateRecord<AtImageCreate>("AtImageFrameProc", hdr, msg);
        if (!create) break;
        // Checked before the object is made, because its constructor duplicates the list handle.
        if (!create->list || !AtFiniteCreate(*create)) {
            LogMsg(LOG_ERROR, "AtImageFrameProc: agent %u: an image label without a list or with a bad rectangle "
                              "stays empty", create->agent);
            FrameShow(hdr->frameId, 0);
            break;
        }
        label = new AtImage(hdr->frameId, *create);
        *hdr->param = (uintptr_t)label;
        break;
    }
    case FRAME_MSG_DESTROY:
        return AtLabelDestroy(hdr, label, msg, result);
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        // The image belongs to layer 0 and is added only when that layer is being drawn.
        if (label && (content->layerMask & 1)) {
            const AtImageCreate& c = label->m_create;
            const MathRect rect = {c.x, c.y, c.x + c.width, c.y + c.height};
            FrameContentAddImage(hdr->frameId, rect, c.list, c.index, 1, nullptr);
        }
        return FrameCallBaseProc(hdr, msg, result);
    }
    case FRAME_MSG_MEASURE:
        // The offset is part of the size so that the image fits inside the label: x = 4 and width
        // 32 measure 36.
        if (!label) break;
        *((const FrameMsgMeasure*)msg)->result = {label->m_create.width + label->m_create.x,
                                                  label->m_create.height + label->m_create.y};
        return 1;
    default:
        break;
    }
    return AtBaseFrameProc(hdr, msg, result);
}
