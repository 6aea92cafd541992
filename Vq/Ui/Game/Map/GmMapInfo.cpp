// GmMapInfo.cpp: the mission information panel beside a clicked location tag (GmMapInfo.h).
#include "Vq/Ui/Game/Map/GmMapInfo.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDistrict.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlMissionImage.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiCtlTabard.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"
#include "Vq/Ui/Game/Map/MapWindow.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiTravel.h"

#include <vector>

namespace {

constexpr uint32_t MI_CLASS_STYLE = 0x28;
constexpr uint32_t MI_TYPE_GUILD_HALL = 4;
// The ports bit is also the one GmMapGetTravelFlags reads as open without an unlock. The successor
// bit means that the place stands for data.successor, which must be checked against MISSIONS
// before use.
constexpr uint32_t MI_FLAG_PORTS = 0x10000, MI_FLAG_SUCCESSOR = 0x8000000;
constexpr uint32_t MI_TEXT_TRAVEL = 687, MI_TEXT_PORTS = 697;
constexpr uint32_t MI_TEXT_HOLDER = 692, MI_TEXT_GUILD = 510, MI_TEXT_BREAK = 2, MI_TEXT_FACTION = 694;
constexpr uint32_t MI_TEXT_NO_HOLDER = 693, MI_TEXT_SEPARATOR = 7, MI_TEXT_UNKNOWN = 3;
constexpr uint32_t MI_UI_HOLDERS = 0x100000cd;
constexpr uint32_t MI_GAMEPAD_FLAGS = 64;
constexpr uint32_t MI_PORT_DOUBLE_CLICK = 0x1;
constexpr uint32_t MI_LANGUAGE_NONE = 18, MI_TERRITORY_NONE = 7;
constexpr uint32_t MI_CAPE_BORDER_ART = 175175, MI_CAPE_BORDER_BLEND = 7;
constexpr MathRect MI_CAPE_INSETS = {8, 8, 8, 5}; // {left, bottom, right, top}

const GmMapInfoCalls* s_mapInfoCalls;

// The real table is built once, on first use. The override is looked up on every call, so a table
// set later takes effect at once, even for a panel already open.
const GmMapInfoCalls& MiCalls() {
    static const GmMapInfoCalls real = GmMapInfoDefaultCalls();
    return s_mapInfoCalls ? *s_mapInfoCalls : real;
}

// A literal parameter quoted whole, so that the markup reader shows it as typed.
void MiQuote(const wchar* text, TArray<wchar>* out) {
    // The length goes in front of the text, so nothing inside the text can end the quote early:
    // "[ab]" becomes "<quote=4>[ab]". Null is treated as a text of length 0.
    const unsigned chars = text ? StrLen(text) : 0;
    // Room for the longest prefix: 7 characters, up to 10 digits of a 32-bit count, the closing
    // bracket and the terminator make 19.
    wchar prefix[24];
    StrPrintf(prefix, 24, u"<quote=%u>", chars);
    out->SetCount(0);
    out->Add(prefix, StrLen(prefix));
    if (chars) out->Add(text, chars);
    out->Add(u"", 1);
}

// The holder's cape: the tabard control inside a nine-slice border.
class GmMapInfoTabard : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        record->baseProc = UiCtlTabardProc;
        record->baseFlags = 0;
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & 0x1)) return;
        // Why layer 0, the one being rebuilt: the toolkit shows layer 7 only on the key-focus frame, blinking,
        // and a cape never takes the key focus, so a border there would never show.
        FrameContentAddArtGrid(frameId, content.window, UiArtPath(MI_CAPE_BORDER_ART).text, {32, 32},
                               MI_CAPE_BORDER_BLEND, 0, 0, nullptr);
    }
    void OnGetInsets(void* result) override {
        if (result) *(MathRect*)result = MI_CAPE_INSETS;
    }
};

// The panel keeps one destination: mission, territory, language and instance. OnCreate builds the
// children and passes the first mission to SetDestination, which looks up the preferred district
// and calls Refresh to fill the children. Picking a port goes through SetDestination again, while
// picking a district only stores the choice. Travel notifies the parent, which then reads the four
// values through AnswerMsg. When m_mission is MISSIONS there is no destination, and both Travel
// and Refresh do nothing.
class GmMapInfo : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        record->baseProc = UiCtlDlgProc;
        record->baseFlags = 0;
        // The bits are added to the creator's style, not put in its place.
        if (record->style) *record->style |= MI_CLASS_STYLE;
    }

    // The children must exist before SetDestination, because its Refresh finds them by code and
    // fills them. On a missing or out-of-range mission the method leaves before creating any
    // child, and m_mission stays at MISSIONS.
    void OnCreate(uintptr_t record) override {
        // The record's first word holds the create parameter, itself a pointer, hence the two
        // steps.
        const GmMapInfoCreate* create = (const GmMapInfoCreate*)*(const uintptr_t*)record;
        if (!create || create->mission >= MISSIONS) {
            LogMsg(LOG_ERROR, "GmMapInfoProc: no mission; the panel shows none");
            return;
        }
        m_mission = create->mission;
        m_anchor = {create->anchorX, create->anchorY};
        const ConstMissionClientData& data = *GmMapCallsGet().missionData(m_mission);
        // A guild hall outranks the ports flag here just as in GmMapInfoFormName. Keep the two in
        // step, or the form and the children created here will no longer match.
        const bool hall = data.type == MI_TYPE_GUILD_HALL, ports = (data.flags & MI_FLAG_PORTS) && !hall;
        // The picture's border: the backdrop's look drawn over content, above the picture; clicks pass it.
        const uint32_t border =
            FrameCreate(frameId, 0, GM_MAP_INFO_CHILD_BORDER, UiCtlBackdropProc, 0, u"BorderThumb");
        FrameSetClassFlags(border, UiCtlBackdropProc, UI_CTL_PANEL_TOP_LAYER, 0);
        FrameSetDepthLayer(border, 2);
        Button(GM_MAP_INFO_CHILD_CANCEL, 0x442000, TEXT_ID_CANCEL, u"BtnCancel");
        Button(GM_MAP_INFO_CHILD_TRAVEL, 0x444000, MI_TEXT_TRAVEL, u"BtnTravel");
        // A guild hall has no district child, so Refresh has to test for it before sending to it.
        if (!hall) FrameCreate(frameId, 0x5000, GM_MAP_INFO_CHILD_DISTRICT, UiCtlDistrictProc, 0, u"District");
        FrameSetDepthLayer(FrameCreate(frameId, 0x1000, GM_MAP_INFO_CHILD_THUMB, UiCtlMissionImageProc, 0, u"ImgThumb"), 0);
        // The three overlapping children are stacked by depth layer: picture 0, cape 1, border 2.
        FrameSetDepthLayer(FrameCreate(frameId, 0, GM_MAP_INFO_CHILD_TABARD, GmMapInfoTabardProc, 0, u"TabardAlliance"), 1);
        CtlViewSetPage(FrameCreate(frameId, 0x20000, GM_MAP_INFO_CHILD_DESC, UiCtlViewSkinProc, 0, u"TxtDesc"),
                       {0, CtlTextMlProc, 0});
        FrameSetTextStyle(FrameCreate(frameId, 0xa4000, GM_MAP_INFO_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle"), 8);
        if (ports) BuildPorts(data);
        FrameApplyForm(frameId, GmMapInfoFormName(data));
        // For a port place BuildPorts may have replaced m_mission with the first listed port, so
        // the panel opens on that port and not on the clicked place.
        SetDestination(m_mission);
        // When this message arrives, AnswerMsg runs Refresh, so a change of holder shows while the
        // panel is open.
        FrameSubscribeMsg(frameId, MI_UI_HOLDERS);
        FrameSetGamepadFlags(frameId, MI_GAMEPAD_FLAGS, 0);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case GM_MAP_INFO_CHILD_CANCEL:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameDestroy(frameId);
            break;
        case GM_MAP_INFO_CHILD_TRAVEL:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Travel();
            break;
        case GM_MAP_INFO_CHILD_DISTRICT:
            // The values are copied and nothing is refreshed. The record's mission is not taken:
            // for a place with a successor the district control was given the successor, while
            // m_mission must remain the place itself.
            if (n.notifyId == UI_CTL_DISTRICT_NOTIFY_PICKED && n.wparam) {
                const UiCtlDistrictRecord& d = *(const UiCtlDistrictRecord*)n.wparam;
                m_territory = d.territory;
                m_language = d.language;
                m_instance = d.instance;
            }
            break;
        case GM_MAP_INFO_CHILD_PORTS:
            // The list items use the mission id as their code, so wparam is the picked port. Zero
            // is taken as no pick.
            if (n.notifyId == 9 && n.wparam) {
                SetDestination((uint32_t)n.wparam);
            } else if (n.notifyId == 7 && n.wparam) {
                // Here wparam points to a second record, the item's own notification wrapped by
                // the list. A double click travels to m_mission and not to an id from this record,
                // so it relies on the selection having set the destination.
                const FrameNotifyRecord& item = *(const FrameNotifyRecord*)n.wparam;
                if (item.notifyId == 9 && (item.wparam & MI_PORT_DOUBLE_CLICK)) Travel();
            }
            break;
        default: break;
        }
    }

    // Draws the callout toward the clicked tag as part of layer 0. The shape depends on the
    // panel's client rectangle and on where the anchor lies relative to it, so it is worked out
    // afresh on each rebuild.
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & 0x1)) return;
        // The mapping goes into a local copy. m_anchor stays in the parent's units, so the next
        // rebuild starts from the same point even if the panel has moved.
        MathVec2 anchor = m_anchor;
        if (const uint32_t parent = FrameGetParent(frameId)) FrameMapPoint(&anchor, parent, m_anchor, frameId);
        MathVec2 corners[4];
        uint16_t indices[6];
        const unsigned count = MapWindowCallout(content.client, anchor, corners, indices);
        // The count is of indices, three to a triangle: 6 give 2 triangles. With 0 there is no
        // callout, and no graphics objects are created.
        m_calloutTriangles = count / 3;
        if (!count) return;
        float vertices[12];
        // Flattens the corners to x, y, z triples with z at 0: corner 2 fills floats 6, 7 and 8.
        for (unsigned i = 0; i < 4; ++i) {
            vertices[i * 3] = corners[i].x;
            vertices[i * 3 + 1] = corners[i].y;
            vertices[i * 3 + 2] = 0;
        }
        HGrGeoset geoset = GrGeosetCreate(4, 1, vertices, count, indices, 0);
        const uint32_t colour = 0x60000000, op = 7;
        HGrTexture texture = GrTextureCreateColor(&colour);
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0x20003E0, 0);
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        FrameContentAddModels(frameId, 1, &model, 0);
        // Gives up this method's own handles in reverse order of creation. Without this, each
        // rebuild of the layer would leak four of them.
        HandleClose(model);
        HandleClose(material);
        HandleClose(texture);
        HandleClose(geoset);
    }

    // Message 85 is answered in full here, even when result is null. The holders message only
    // triggers a Refresh and returns false, so it is not claimed as answered.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void* result, int32_t* answer) {
        if (hdr->msgId == GM_MAP_INFO_MSG_DESTINATION) {
            // The braces fill GmMapInfoDestination by position, so their order must follow the
            // struct's fields. The mission is the place or port shown, not its successor.
            if (result) *(GmMapInfoDestination*)result = {m_language, m_instance, m_mission, m_territory};
            *answer = 1;
            return true;
        }
        if (hdr->msgId == MI_UI_HOLDERS) Refresh();
        return false;
    }

    unsigned m_calloutTriangles = 0;

private:
    // Reads the mission table with m_mission, so callers must first have checked it against
    // MISSIONS, as Travel and Refresh do.
    bool LacksSuccessor() const {
        const ConstMissionClientData& data = *GmMapCallsGet().missionData(m_mission);
        return (data.flags & MI_FLAG_SUCCESSOR) && data.successor >= MISSIONS;
    }
    void Travel() {
        if (m_mission >= MISSIONS) return;
        if (LacksSuccessor()) {
            // Why refused: the place travels to its successor, and the tables name none.
            LogMsg(LOG_ERROR, "GmMapInfoProc: mission %u travels to a successor it lacks; no travel", m_mission);
            return;
        }
        FrameNotify(frameId, GM_MAP_INFO_NOTIFY_TRAVEL, 0, 0);
    }

    void Button(uint32_t code, uint32_t style, uint32_t text, const wchar* name) {
        CtlBtnSetText(FrameCreate(frameId, style, code, UiCtlBtnProc, 0, name), TextGet(text));
    }

    // Lists the ports that lie in another world than the place and makes the first shown one the
    // destination. With none to list it creates no children and leaves m_mission alone, so the
    // panel goes on with the clicked place.
    void BuildPorts(const ConstMissionClientData& data) {
        GmMapPortList ports = {};
        MiCalls().portList(data.world, &ports);
        std::vector<uint32_t> others;
        // The count comes through a replaceable call, so it is also bounded by the array's size.
        for (unsigned i = 0; i < ports.count && i < GM_MAP_PORTS_MAX; ++i) {
            const uint32_t port = ports.missions[i];
            if (port < MISSIONS && GmMapCallsGet().missionData(port)->world != data.world) others.push_back(port);
        }
        if (others.empty()) {
            // Why not an assertion: the port tables are data; a port place of a world without ports shows its
            // own description and no list.
            LogMsg(LOG_ERROR, "GmMapInfoProc: mission %u lists no ports of another world; no port list", m_mission);
            return;
        }
        // The gap, list and title are created only once there is something to list, so a place
        // without ports has none of these children.
        FrameCreate(frameId, 0x4000, GM_MAP_INFO_CHILD_GAP_PORTS, nullptr, 0, u"GapPorts");
        const uint32_t view = FrameCreate(frameId, 0x20000, GM_MAP_INFO_CHILD_PORTS, UiCtlViewSkinProc, 0, u"ListPorts");
        FrameAddClass(view, UiCtlBackdropProc, 0);
        CtlViewSetPage(view, {0x18000, CtlFrameListSelProc, 0});
        const uint32_t title = FrameCreate(frameId, 0x80000, GM_MAP_INFO_CHILD_PORTS_TITLE, CtlTextProc, 0, u"TxtPorts");
        FrameSetTextStyle(title, 8);
        CtlTextSetText(title, TextGet(MI_TEXT_PORTS));
        const uint32_t list = CtlViewGetPage(view);
        // The port's mission id doubles as the item's code. That is why the first item and the
        // selection notice can be used as missions without a lookup.
        for (uint32_t port : others)
            CtlFrameListAddItem(list, 0x4000, port, UiCtlSelTextSkinProc,
                                (uintptr_t)TextGet(GmMapCallsGet().missionData(port)->nameText));
        uint32_t first = 0;
        CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_REL_FIRST, 0, nullptr, &first);
        CtlFrameListSelectItem(list, first);
        // Only the mission is set here. OnCreate calls SetDestination next, which finds the
        // matching district and fills the panel.
        m_mission = first;
    }

    // Changes the mission and its district together, so that a district picked for the previous
    // port is not carried over to this one.
    void SetDestination(uint32_t mission) {
        m_mission = mission;
        // Preset to the none values, which stand if the call writes nothing. The call takes signed
        // pointers, hence the locals and the casts below.
        int32_t territory = MI_TERRITORY_NONE, language = MI_LANGUAGE_NONE;
        MiCalls().preferredDistrict(mission, &territory, &language);
        m_territory = (uint32_t)territory;
        m_language = (uint32_t)language;
        // An instance belongs to the district it was picked with, so a new destination starts
        // again at 0.
        m_instance = 0;
        Refresh();
    }

    // Sends the whole state to the children again on every call, from a new destination as well as
    // from a holders change. It only reads the destination, so the player's district choice
    // survives a holders change.
    void Refresh() {
        if (m_mission >= MISSIONS) return;
        const ConstMissionClientData& data = *GmMapCallsGet().missionData(m_mission);
        GmMapInfoHolder holder = {};
        // The holder is asked for only when guildMap is non-zero. held then decides both the
        // wording of the description and whether the cape shows.
        const bool held = data.guildMap && MiCalls().holder(m_mission, &holder);
        if (const uint32_t district = FrameGetChild(frameId, GM_MAP_INFO_CHILD_DISTRICT)) {
            // Only the district control is given the successor, since that is where the journey
            // ends. Picture, title and description stay with the place. If the successor is
            // missing, the place itself is used and Travel refuses later.
            uint32_t target = m_mission;
            if ((data.flags & MI_FLAG_SUCCESSOR) && !LacksSuccessor()) target = data.successor;
            const UiCtlDistrictRecord record = {target, m_territory, m_language, m_instance};
            FrameSendMsg(district, UI_CTL_DISTRICT_MSG_SET_CURRENT, (uintptr_t)&record, nullptr);
        }
        FrameSendMsg(FrameGetChild(frameId, GM_MAP_INFO_CHILD_THUMB), UI_CTL_MISSION_IMAGE_MSG_SET_MISSION, m_mission,
                     nullptr);
        if (data.nameText) CtlTextSetText(FrameGetChild(frameId, GM_MAP_INFO_CHILD_TITLE), TextGet(data.nameText));
        TArray<wchar> description;
        GmMapInfoDescription(data, held ? &holder : nullptr, &description);
        if (const uint32_t view = FrameGetChild(frameId, GM_MAP_INFO_CHILD_DESC))
            CtlTextMlSetText(CtlViewGetPage(view), description.Ptr());
        const uint32_t tabard = FrameGetChild(frameId, GM_MAP_INFO_CHILD_TABARD);
        // The cape is hidden as well as shown here, because the next port or a holders change may
        // leave the place without a holder.
        FrameShow(tabard, held);
        if (held) {
            const UiCtlTabardSet set = {0, holder.cape};
            FrameSendMsg(tabard, UI_CTL_TABARD_MSG_SET, (uintptr_t)&set, nullptr);
        }
    }

    uint32_t m_language = MI_LANGUAGE_NONE;
    uint32_t m_instance = (uint32_t)-1;
    // MISSIONS is one past the last valid id and stands for no mission. It must not be used as an
    // index into the mission table.
    uint32_t m_mission = MISSIONS;
    uint32_t m_territory = MI_TERRITORY_NONE;
    MathVec2 m_anchor = {0, 0};
};

} // namespace

// The type is tested first, so a guild hall that also has the ports flag still gets the guild hall
// form. The port form depends on the flag alone, even if BuildPorts ends up with nothing to list.
const wchar* GmMapInfoFormName(const ConstMissionClientData& data) {
    if (data.type == MI_TYPE_GUILD_HALL) return u"GmMapInfo-GuildHall";
    return data.flags & MI_FLAG_PORTS ? u"GmMapInfo-UsingPortList" : u"GmMapInfo";
}

// For a holdable place the order is guild, break, faction with the holder's value, separator, then
// the place's text. Without a holder a single line replaces the first three. Other places get
// their own text alone.
void GmMapInfoDescription(const ConstMissionClientData& data, const GmMapInfoHolder* holder, TArray<wchar>* out) {
    out->SetCount(0);
    if (data.guildMap) {
        if (holder) {
            TArray<wchar> name, tag, guild, faction;
            // Name and tag are quoted before they go into the guild text. That result is coded
            // text already, so it is passed on as a segment; quoting it again would show its
            // markup as plain characters.
            MiQuote(holder->name, &name);
            MiQuote(holder->tag, &tag);
            TextFormatInto(&guild, MI_TEXT_GUILD, TEXT_PARAM_STR1, name.Ptr(), TEXT_PARAM_STR1 + 1, tag.Ptr());
            TextFormatInto(out, MI_TEXT_HOLDER, TEXT_PARAM_SEGMENT1, guild.Ptr());
            TextAppendFormat(out, MI_TEXT_BREAK);
            // Only factions 0 and 1 have a name to look up. Any other value, such as 2, takes the
            // unknown text.
            TextGetInto(&faction, holder->faction <= 1 ? ConstCharGetFactionName(holder->faction) : MI_TEXT_UNKNOWN);
            TextAppendFormat(out, MI_TEXT_FACTION, TEXT_PARAM_SEGMENT1, faction.Ptr(), TEXT_PARAM_NUM1, holder->value);
        } else {
            TextFormatInto(out, MI_TEXT_NO_HOLDER);
        }
        TextAppendFormat(out, MI_TEXT_SEPARATOR);
        TextAppendFormat(out, data.descText);
    } else {
        TextFormatInto(out, data.descText);
    }
}

GmMapInfoCalls GmMapInfoDefaultCalls() {
    GmMapInfoCalls calls = {};
    // The guild list names the holders: the entry's kind is the holder's faction.
    calls.holder = [](uint32_t mission, GmMapInfoHolder* out) {
        // Without an entry the answer is false and out is left untouched. Otherwise out borrows
        // the entry's name, tag and cape, so it should be used at once and not kept; Refresh uses
        // it only within its own call.
        const GuildListEntry* entry = GmMapCallsGet().locationHolder(mission);
        if (!entry) return false;
        *out = {entry->kind, entry->value, entry->name, entry->tag, entry->cape.values};
        return true;
    };
    calls.preferredDistrict = UiGetPreferredDistrict;
    calls.portList = GmMapGetPortList;
    return calls;
}

// Only the pointer is kept, so the table must outlive its use by any panel, or be cleared with
// null first.
void GmMapInfoSetCallsForTest(const GmMapInfoCalls* calls) {
    s_mapInfoCalls = calls;
}

int32_t GmMapInfoProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmMapInfo>::Proc(hdr, msg, result);
}

int32_t GmMapInfoTabardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmMapInfoTabard>::Proc(hdr, msg, result);
}
