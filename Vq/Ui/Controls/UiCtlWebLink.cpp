// UiCtlWebLink.cpp: the web link: a text button that opens the wiki page of a game object (a quest, guild,
// mission map, skill or profession's skills) or a page of the URL table, with the page's address as tooltip.
#include "Vq/Ui/Controls/UiCtlLinkLocal.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/UiServices.h"

#include <new>

namespace {

// Runs a frame with one text button that opens a web address for the target last accepted. Setter
// messages pass through UiWebLinkMessage to UiWebLinkSet, which takes a target only if
// UiCtlWebLinkBuildUrl can make an address of it, then stores it and renews the tooltip. The
// address itself is not kept: a click or a language change builds it again from the stored fields.
// The state is a heap object whose pointer stays in *hdr->param from create to destroy.
constexpr uint32_t UI_WEB_LINK_CHILD = 0;
constexpr uint32_t UI_WEB_LINK_CAPTION = 3;
constexpr uint32_t UI_WEB_LINK_TOOLTIP_TEXT = 8;
constexpr uint32_t UI_WEB_LINK_TOOLTIP_STYLE = 0x2000;
constexpr unsigned UI_WEB_LINK_DEFAULT_URL = 4;
constexpr uint32_t UI_WEB_LINK_EXPLORABLE_TYPE = 2;
constexpr float UI_WEB_LINK_TALL_EXTRA = 8;
// Wide enough for any page name that can still make an address of UI_CTL_WEB_LINK_URL_CHARS.
constexpr unsigned UI_WEB_LINK_BUILD_CHARS = 2 * UI_CTL_WEB_LINK_URL_CHARS;

uint32_t (*s_uiWebLinkMissionType)(unsigned mission) = nullptr;

uint32_t UiWebLinkMissionType(unsigned mission) {
    return s_uiWebLinkMissionType ? s_uiWebLinkMissionType(mission) : ConstMissionGetClientData(mission).type;
}

struct UiWebLink {
    uint32_t frameId = 0;
    // Starts at 1, so a first target that is accepted sends no notification. A refused target sets
    // it to 0, and clicks then open nothing until a later one is accepted.
    uint32_t m_pageIsAvailable = 1;
    // UI_LINK_TYPES lies past the real types and marks a link that has not accepted a target yet.
    uint32_t m_linkType = UI_LINK_TYPES;
    // Holds the name with its terminating zero while the target is a guild, and is empty for the
    // other types.
    TArray<wchar> guildName;
    uint32_t value = 0;
    uint32_t missionMap = 0;
};

UiWebLink* UiWebLinkGet(const FrameMsgHdr* hdr) {
    if (!hdr->param) ASSERT_TEXT("hdr.param");
    return (UiWebLink*)*hdr->param;
}

// The wiki page name of a link of type 1, 3, 4 or 5.
void UiWebLinkPageName(const UiCtlWebLinkTarget& link, char* page, unsigned chars) {
    switch (link.type) {
    case UI_LINK_TYPE_QUEST:
        StrPrintf(page, chars, "Game_link:Quest_%u", link.value);
        break;
    case UI_LINK_TYPE_MISSION:
        // Why first: an outpost is an outpost whatever kind of mission it belongs to.
        if (link.missionMap == UI_MISSION_MAP_OUTPOST)
            StrPrintf(page, chars, "Game_link:Outpost_%u", link.value);
        else if (UiWebLinkMissionType(link.value) == UI_WEB_LINK_EXPLORABLE_TYPE)
            StrPrintf(page, chars, "Game_link:Explorable_%u", link.value);
        else
            StrPrintf(page, chars, "Game_link:Mission_%u", link.value);
        break;
    case UI_LINK_TYPE_SKILL:
        StrPrintf(page, chars, "Game_link:Skill_%u", link.value);
        break;
    case UI_LINK_TYPE_PROFESSION:
        StrPrintf(page, chars, "Game_link:Skills_for_profession_%u", link.value);
        break;
    default:
        ASSERT_NO_CASE(link.type);
    }
}

// The guild page "Guild:" and the name as UTF-8, URL-encoded; false when it does not fit chars.
bool UiWebLinkGuildPage(const wchar* name, char* page, unsigned chars) {
    TArray<char> utf8;
    utf8.SetCount(StrUtf8Bytes(name));
    StrToUtf8(utf8.Ptr(), name, utf8.Count());
    // Why the whole encoding first: UrlEncode stops where its output is full, which would name another guild.
    TArray<char> encoded;
    encoded.SetCount(UrlEncodeSize(utf8.Ptr()));
    UrlEncode(encoded.Ptr(), utf8.Ptr(), encoded.Count());
    // The 6 is the length of "Guild:". With chars at 256, an encoded name of 249 characters makes
    // 255 and fits with its terminating zero, while one of 250 is refused.
    if (StrLen(encoded.Ptr()) + 6 >= chars) return false;
    StrPrintf(page, chars, "Guild:%s", encoded.Ptr());
    return true;
}

// The result borrows the link's name buffer, so it must be used up before the name is next set or
// cleared.
UiCtlWebLinkTarget UiWebLinkTarget(const UiWebLink& link) {
    return {link.m_linkType, link.value, link.missionMap,
            link.guildName.Count() ? link.guildName.Ptr() : u""};
}

void UiWebLinkSetTooltip(const UiWebLink& link, const char* url) {
    const uint32_t caption = FrameGetChild(link.frameId, UI_WEB_LINK_CHILD);
    if (!caption) return;
    TArray<wchar> shown;
    UiCtlWebLinkTooltipText(url, &shown);
    const wchar* coded = TextFormat(UI_WEB_LINK_TOOLTIP_TEXT, TEXT_PARAM_STR1, (const wchar*)shown.Ptr());
    // The size is in bytes and includes the terminating zero: a text of 10 characters passes 22.
    FrameSetTooltip(caption, UI_WEB_LINK_TOOLTIP_STYLE, UiTipTextProc, (uintptr_t)coded,
                    (StrLen(coded) + 1) * sizeof(wchar));
}

void UiWebLinkRebuildTooltip(const UiWebLink& link) {
    char url[UI_CTL_WEB_LINK_URL_CHARS];
    // A link without a target, or an unavailable one, keeps the tooltip it has. A failed build
    // here does not touch m_pageIsAvailable either; the click makes its own check.
    if (link.m_linkType < UI_LINK_TYPES && link.m_pageIsAvailable &&
        UiCtlWebLinkBuildUrl(UiWebLinkTarget(link), url))
        UiWebLinkSetTooltip(link, url);
}

// Points the link at target: a link that makes no address leaves the old value, unavailable.
void UiWebLinkSet(UiWebLink* link, const UiCtlWebLinkTarget& target) {
    char url[UI_CTL_WEB_LINK_URL_CHARS];
    // The address is built before a field changes, so a refusal leaves the old target whole and
    // lowers only the availability flag.
    if (!UiCtlWebLinkBuildUrl(target, url)) {
        // Why: opening the old page for a new request would send the player somewhere they did not ask for.
        link->m_pageIsAvailable = 0;
        LogMsg(LOG_ERROR, "UiCtlWebLinkProc: a link of type %u makes no address; its page is unavailable",
               target.type);
        return;
    }
    // The value and the map are overwritten below in any case. The guild name is not, and without
    // this would outlive a change from a guild to, say, a quest.
    if (target.type != link->m_linkType) {
        link->guildName.Clear();
        link->value = 0;
        link->missionMap = 0;
    }
    link->m_linkType = target.type;
    link->value = target.value;
    link->missionMap = target.missionMap;
    if (target.type == UI_LINK_TYPE_GUILD) {
        // Copied together with its terminating zero, so the caller's string need not outlast the
        // message and the copy can be used as a plain string.
        const unsigned chars = StrLen(target.guildName) + 1;
        link->guildName.SetCount(chars);
        MemCopy(link->guildName.Ptr(), target.guildName, chars * sizeof(wchar));
    }
    UiWebLinkSetTooltip(*link, url);
    // Only the step from unavailable back to available is announced. A refusal is merely logged,
    // and an owner learns of it by asking with UI_CTL_WEB_LINK_MSG_GET_AVAILABLE.
    if (!link->m_pageIsAvailable) {
        link->m_pageIsAvailable = 1;
        FrameNotify(link->frameId, 7, 1, 0);
    }
}

void UiWebLinkCreate(const FrameMsgHdr* hdr) {
    if (*hdr->param) ASSERT_TEXT("!*hdr.param");
    UiWebLink* link = new (MEM_ALLOC(sizeof(UiWebLink))) UiWebLink();
    link->frameId = hdr->frameId;
    *hdr->param = (uintptr_t)link;
    // Why: the tooltip's text follows the interface language, which arrives as a broadcast.
    FrameSubscribeMsg(hdr->frameId, FRAME_MSG_LANGUAGE);
    // The caption must exist before the first UiWebLinkSet: the tooltip hangs on this child, and
    // UiWebLinkSetTooltip does nothing when it finds none.
    FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, UI_WEB_LINK_CHILD, CtlTextBtnProc,
                (uintptr_t)TextGet(UI_WEB_LINK_CAPTION), nullptr);
    // If no address can be made for the default row, the link starts unavailable and without a
    // type, and waits for a setter message.
    UiWebLinkSet(link, {UI_LINK_TYPE_URL, UI_WEB_LINK_DEFAULT_URL, 0, u""});
}

void UiWebLinkDestroy(const FrameMsgHdr* hdr) {
    // The slot is zeroed before the object is freed, so a later message finds null in
    // UiCtlWebLinkProc and goes to the base class.
    UiWebLink* link = UiWebLinkGet(hdr);
    *hdr->param = 0;
    if (!link) return;
    // The object was built by placement new in memory from MEM_ALLOC, so the destructor, which
    // releases the name, has to be called by hand before MemFree.
    link->~UiWebLink();
    MemFree(link);
}

void UiWebLinkClick(UiWebLink* link) {
    char url[UI_CTL_WEB_LINK_URL_CHARS];
    // Why not an assertion: an unavailable page comes from a refused link, which came from outside.
    if (!link->m_pageIsAvailable || !UiCtlWebLinkBuildUrl(UiWebLinkTarget(*link), url)) {
        LogMsg(LOG_ERROR, "UiCtlWebLinkProc: the link's page is unavailable; nothing opened");
        return;
    }
    UiOpenUrlText(url);
}

// Class messages 85 to 93; false for any other.
bool UiWebLinkMessage(const FrameMsgHdr* hdr, UiWebLink* link, uintptr_t msg) {
    const uint32_t caption = FrameGetChild(hdr->frameId, UI_WEB_LINK_CHILD);
    switch (hdr->msgId) {
    case UI_CTL_WEB_LINK_MSG_SET_URL:
        if (msg == URL_ID_NONE) ASSERT_TEXT("urlId != URL_ID_NONE");
        // Compared at the full width of msg, before the cast to 32 bits: on a 64-bit build
        // 0x100000004 would otherwise pass as 4. The other id messages keep the same order.
        if (msg >= URL_IDS) ASSERT_TEXT("urlId < URL_IDS");
        UiWebLinkSet(link, {UI_LINK_TYPE_URL, (uint32_t)msg, 0, u""});
        return true;
    case UI_CTL_WEB_LINK_MSG_SET_QUEST:
        if (msg >= UI_CTL_WEB_LINK_CHALLENGES) ASSERT_TEXT("challengeId < CHALLENGES");
        UiWebLinkSet(link, {UI_LINK_TYPE_QUEST, (uint32_t)msg, 0, u""});
        return true;
    case UI_CTL_WEB_LINK_MSG_SET_GUILD: {
        const wchar* name = (const wchar*)msg;
        if (!name) ASSERT_TEXT("guildName");
        if (!name[0]) ASSERT_TEXT("guildName[0]");
        UiWebLinkSet(link, {UI_LINK_TYPE_GUILD, 0, 0, name});
        return true;
    }
    case UI_CTL_WEB_LINK_MSG_SET_MISSION: {
        const UiCtlWebLinkMission& record = *(const UiCtlWebLinkMission*)msg;
        if (record.missionId >= MISSIONS) ASSERT_TEXT("msg.missionId < MISSIONS");
        if (record.missionMap >= UI_MISSION_MAPS) ASSERT_TEXT("msg.missionMap < MISSION_MAPS");
        UiWebLinkSet(link, {UI_LINK_TYPE_MISSION, record.missionId, record.missionMap, u""});
        return true;
    }
    case UI_CTL_WEB_LINK_MSG_SET_SKILL:
        if (msg >= SKILLS) ASSERT_TEXT("skillId < SKILLS");
        UiWebLinkSet(link, {UI_LINK_TYPE_SKILL, (uint32_t)msg, 0, u""});
        return true;
    case UI_CTL_WEB_LINK_MSG_SET_PROFESSION:
        if (msg >= CHAR_PROFESSIONS) ASSERT_TEXT("professionId < CHAR_PROFESSIONS");
        UiWebLinkSet(link, {UI_LINK_TYPE_PROFESSION, (uint32_t)msg, 0, u""});
        return true;
    case UI_CTL_WEB_LINK_MSG_GET_TEXT: {
        TArray<wchar>* decodedText = (TArray<wchar>*)msg;
        if (!decodedText) ASSERT_TEXT("decodedText");
        // Starts at 0, so if the caption gives no length the array still has room for a
        // terminating zero.
        uint32_t chars = 0;
        FrameSendMsg(caption, CTLTEXTBTN_MSG_GET_TEXT_LENGTH, (uintptr_t)&chars, nullptr);
        decodedText->SetCount(chars + 1);
        CtlTextBtnGetText(caption, decodedText->Ptr(), decodedText->Count());
        return true;
    }
    case UI_CTL_WEB_LINK_MSG_GET_AVAILABLE:
        if (!msg) ASSERT_TEXT("pageIsAvailable");
        *(uint32_t*)msg = link->m_pageIsAvailable;
        return true;
    case UI_CTL_WEB_LINK_MSG_SET_TEXT:
        // Changes the caption alone; the target, its tooltip and its availability stay.
        CtlTextBtnSetText(caption, (const wchar*)msg);
        return true;
    default:
        return false;
    }
}

} // namespace

// The tooltip's text: the address without "http://" or "https://"; a wiki's only up to its first "/".
void UiCtlWebLinkTooltipText(const char* url, TArray<wchar>* text) {
    const char* shown = url;
    if (!StrCmpI(shown, "http://", 7))
        shown += 7;
    else if (!StrCmpI(shown, "https://", 8))
        shown += 8;
    char cut[UI_CTL_WEB_LINK_URL_CHARS];
    StrCopy(cut, shown, arrsize(cut));
    if (StrStr(url, "wiki."))
        if (char* slash = (char*)StrChr(cut, '/')) *slash = 0;
    text->SetCount(StrLen(cut) + 1);
    // The count includes the terminating zero, so the loop copies that too. The step through
    // uint8_t keeps high bytes from being sign-extended where char is signed: 0xE9 becomes 0x00E9
    // rather than 0xFFE9.
    for (unsigned i = 0; i < text->Count(); ++i) (*text)[i] = (wchar)(uint8_t)cut[i];
}

// The function stays in force until the next call; null goes back to the mission table.
void UiCtlWebLinkSetMissionTypeForTest(uint32_t (*missionType)(unsigned mission)) {
    s_uiWebLinkMissionType = missionType;
}

// The caller's url must have room for UI_CTL_WEB_LINK_URL_CHARS characters. It is emptied first
// and filled only after the last check, so a false return leaves an empty string.
bool UiCtlWebLinkBuildUrl(const UiCtlWebLinkTarget& link, char* url) {
    url[0] = 0;
    // Every type but UI_LINK_TYPE_URL leads to the wiki, so while the wiki's site is not set such
    // targets are refused before a page name is made.
    const unsigned urlId = link.type == UI_LINK_TYPE_URL ? link.value : URL_ID_WIKI;
    if (!UrlIsSiteSet(urlId)) {
        LogMsg(LOG_ERROR, "UiCtlWebLinkBuildUrl: the site of URL %u is not configured (Vq.ini [Web])", urlId);
        return false;
    }
    // Larger than the result may be, so that the length check can see an overlong address. With a
    // limit of 256, one of 300 characters fits the 512 here and is refused; a buffer of 256 could
    // hold only 255 of them, which would pass as a valid length.
    char built[UI_WEB_LINK_BUILD_CHARS];
    if (link.type == UI_LINK_TYPE_URL) {
        UrlGet(urlId, arrsize(built), built);
    } else {
        char page[UI_CTL_WEB_LINK_URL_CHARS];
        if (link.type == UI_LINK_TYPE_GUILD) {
            if (!UiWebLinkGuildPage(link.guildName, page, arrsize(page))) {
                LogMsg(LOG_ERROR, "UiCtlWebLinkBuildUrl: the guild's address would pass %u characters",
                       UI_CTL_WEB_LINK_URL_CHARS - 1);
                return false;
            }
        } else {
            UiWebLinkPageName(link, page, arrsize(page));
        }
        UrlBuild(URL_ID_WIKI, page, arrsize(built), built);
    }
    // Why refused rather than cut: a cut address names another page (another guild's, another skill's).
    const unsigned length = StrLen(built);
    if (!length || length >= UI_CTL_WEB_LINK_URL_CHARS) {
        LogMsg(LOG_ERROR, "UiCtlWebLinkBuildUrl: a link of type %u makes %s", link.type,
               length ? "an address over 255 characters" : "no address");
        return false;
    }
    StrCopy(url, built, UI_CTL_WEB_LINK_URL_CHARS);
    return true;
}

int32_t UiCtlWebLinkProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiWebLinkCreate(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        UiWebLinkDestroy(hdr);
        return 0;
    default:
        break;
    }
    // Create and destroy are dealt with above because they make and free this object; the messages
    // from here on need it, and without it go straight to the base class.
    UiWebLink* link = hdr->param ? (UiWebLink*)*hdr->param : nullptr;
    if (!link) return FrameCallBaseProc(hdr, msg, result);
    // A custom message that UiWebLinkMessage does not know falls through to the base class.
    if (hdr->msgId >= FRAME_MSG_EX && UiWebLinkMessage(hdr, link, msg)) return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& record = *(const FrameNotifyRecord*)msg;
        // The click ends here; other notifications go on to the base class.
        if (record.childCode == UI_WEB_LINK_CHILD && record.notifyId == CTLTEXTBTN_NOTIFY_CLICK) {
            UiWebLinkClick(link);
            return 0;
        }
        break;
    }
    case FRAME_MSG_LANGUAGE:
        UiWebLinkRebuildTooltip(*link);
        break;
    case FRAME_MSG_MEASURE: {
        const uint32_t caption = FrameGetChild(hdr->frameId, UI_WEB_LINK_CHILD);
        MathVec2* size = ((const FrameMsgMeasure*)msg)->result;
        if (caption) FrameGetPreferredSize(size, caption);
        // Added to the caption's own height: 100 by 20 becomes 100 by 28.
        if (hdr->styles & UI_CTL_WEB_LINK_STYLE_TALL) size->y += UI_WEB_LINK_TALL_EXTRA;
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
