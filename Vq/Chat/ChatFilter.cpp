// ChatFilter.cpp: the chat filter's rule lists, their loading from a text profile, and the matching of one
// list against a line.
#include "Vq/Chat/ChatFilter.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Base/Services/Profile.h"
#include "Net/Msg/MsgRules.h"
#include "Platform/File/PlatFile.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstdint>

namespace {

constexpr const wchar* CHAT_FILTER_SECTION = u"ChatFilter";
constexpr const wchar* CHAT_FILTER_FILE = u"ChatFilter.ini";
constexpr uint32_t CHAT_FILTER_MOTD_FILE = 10;
constexpr uint32_t CHAT_FILTER_CHECK_MS = 999;
constexpr unsigned CHAT_FILTER_NONE = 0xFFFFFFFFu;
constexpr unsigned CHAT_FILTER_SHORT_TEXT = 256; // lines up to this length need no allocation

struct ChatFilterLists {
    TArray<wchar> censor;
    TArray<wchar> suppress;
    uint32_t loaded;
};

ChatFilterLists s_chatFilterPlayer;
ChatFilterLists s_chatFilterMotd;
uint32_t s_chatFilterCheckMs;
uint64_t s_chatFilterStamp;

const wchar* s_chatFilterTestPlayerPath;
const wchar* s_chatFilterTestMotdPath;
FChatFilterPending s_chatFilterTestPending;

inline wchar ChatFilterFold(wchar ch) {
    return ch >= u'A' && ch <= u'Z' ? (wchar)(ch + (u'a' - u'A')) : ch;
}

inline bool ChatFilterIsBoundary(wchar ch) {
    switch (ch) {
    case 0:
    case u' ':
    case u'"':
    case u',':
    case u'-':
    case u'.':
    case u':':
    case u';':
    case u'<':
    case u'>':
        return true;
    default:
        return false;
    }
}

// The line folded to lower case with, per low byte of a character, the chain of its positions in order,
// so that a rule looks only at the places its first character stands.
class CChatFilterText {
public:
    explicit CChatFilterText(wchar* text) : m_text(text), m_length(StrLen(text)) {
        if (m_length + 1 > CHAT_FILTER_SHORT_TEXT) {
            m_bigFolded.SetCount(m_length + 1);
            m_bigNext.SetCount(m_length + 1);
            m_folded = m_bigFolded.Ptr();
            m_next = m_bigNext.Ptr();
        }
        for (unsigned& head : m_head) head = CHAT_FILTER_NONE;
        m_folded[m_length] = 0;
        for (unsigned i = m_length; i-- > 0;) {
            const wchar ch = ChatFilterFold(text[i]);
            m_folded[i] = ch;
            m_next[i] = m_head[ch & 0xFF];
            m_head[ch & 0xFF] = i;
        }
    }

    unsigned Length() const { return m_length; }
    wchar At(unsigned index) const { return m_folded[index]; }

    // The first position where word (wordChars characters, not folded) stands, or CHAT_FILTER_NONE.
    unsigned Find(const wchar* word, unsigned wordChars) const {
        if (wordChars > m_length) return CHAT_FILTER_NONE;
        const wchar first = ChatFilterFold(word[0]);
        const unsigned last = m_length - wordChars;
        if (first == u'-') {
            // Why: censoring writes dashes where the chains still name the letters, so a word that starts
            // with one is looked for everywhere.
            for (unsigned at = 0; at <= last; ++at)
                if (MatchesAt(at, word, wordChars)) return at;
            return CHAT_FILTER_NONE;
        }
        for (unsigned at = m_head[first & 0xFF]; at != CHAT_FILTER_NONE && at <= last; at = m_next[at])
            if (m_folded[at] == first && MatchesAt(at, word, wordChars)) return at;
        return CHAT_FILTER_NONE;
    }

    void Censor(unsigned at, unsigned chars) {
        for (unsigned i = at; i < at + chars; ++i) m_text[i] = m_folded[i] = u'-';
    }

private:
    bool MatchesAt(unsigned at, const wchar* word, unsigned wordChars) const {
        for (unsigned i = 0; i < wordChars; ++i)
            if (m_folded[at + i] != ChatFilterFold(word[i])) return false;
        return true;
    }

    wchar* m_text;
    unsigned m_length;
    wchar m_shortFolded[CHAT_FILTER_SHORT_TEXT];
    unsigned m_shortNext[CHAT_FILTER_SHORT_TEXT];
    wchar* m_folded = m_shortFolded;
    unsigned* m_next = m_shortNext;
    unsigned m_head[256];
    TArray<wchar> m_bigFolded;
    TArray<unsigned> m_bigNext;
};

void ChatFilterEmpty(ChatFilterLists* lists) {
    lists->censor.Clear();
    lists->suppress.Clear();
    lists->loaded = 0;
}

void ChatFilterFinish(ChatFilterLists* lists) {
    lists->censor.Add(0);
    lists->suppress.Add(0);
    lists->loaded = 1;
}

// The player's file: the test's path, else "ChatFilter.ini" in the user data folder; false when there is
// no user data folder.
bool ChatFilterPlayerPath(wchar* path, unsigned chars) {
    if (s_chatFilterTestPlayerPath) {
        StrCopy(path, s_chatFilterTestPlayerPath, chars);
        return true;
    }
    wchar folder[MAX_PATH];
    InGetUserDataPath(folder, MAX_PATH);
    // Why: without the user data folder the bare name would resolve against the working folder.
    if (!folder[0]) return false;
    PathCombine(path, folder, CHAT_FILTER_FILE, chars);
    return true;
}

// Reloads the player's lists when they were never loaded or the file's stamp grew; looks at most once a
// second once loaded.
void ChatFilterCheckPlayerFile() {
    const uint32_t now = TimeGetMs();
    if (s_chatFilterPlayer.loaded && now - s_chatFilterCheckMs <= CHAT_FILTER_CHECK_MS) return;
    s_chatFilterCheckMs = now;
    wchar path[MAX_PATH];
    if (!ChatFilterPlayerPath(path, MAX_PATH)) return;
    // Why: most players have no such file; asking for its attributes first keeps the file layer from
    // logging a failed open for every line of chat.
    if (OsGetFileAttributes(path) == PLAT_FILE_ATTR_INVALID) return;
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file) return;
    const uint64_t stamp = FileGetTime(file);
    HandleClose(file);
    if (s_chatFilterPlayer.loaded && stamp <= s_chatFilterStamp) return;
    s_chatFilterStamp = stamp;
    ChatFilterEmpty(&s_chatFilterPlayer);
    ChatFilterLoad(path, &s_chatFilterPlayer.censor, &s_chatFilterPlayer.suppress, 0);
    ChatFilterFinish(&s_chatFilterPlayer);
}

bool ChatFilterMotdPending() {
    if (s_chatFilterTestPending) return s_chatFilterTestPending() != 0;
    return GcGetServerFileState() == -1;
}

// Loads the message-of-the-day lists once the data is there; false while it is still awaited.
bool ChatFilterCheckMotd() {
    if (s_chatFilterMotd.loaded) return true;
    if (ChatFilterMotdPending()) return false;
    wchar path[MAX_PATH];
    if (s_chatFilterTestMotdPath)
        StrCopy(path, s_chatFilterTestMotdPath, MAX_PATH);
    else
        FileIdToPath(CHAT_FILTER_MOTD_FILE, path);
    ChatFilterLoad(path, &s_chatFilterMotd.censor, &s_chatFilterMotd.suppress, 1);
    ChatFilterFinish(&s_chatFilterMotd);
    return true;
}

void ChatFilterApplyPair(wchar* text, const ChatFilterLists& lists) {
    if (!ChatFilterMatch(text, lists.suppress, 0)) ChatFilterMatch(text, lists.censor, 1);
}

} // namespace

void ChatFilterApply(wchar* text, uint32_t level) {
    ASSERT(text);
    ConstFilterChatApply(text, level);
    ChatFilterCheckPlayerFile();
    if (s_chatFilterPlayer.loaded) ChatFilterApplyPair(text, s_chatFilterPlayer);
    if (!level) return;
    if (!ChatFilterCheckMotd()) return;
    ChatFilterApplyPair(text, s_chatFilterMotd);
}

uint32_t ChatFilterMatch(wchar* text, const TArray<wchar>& list, uint32_t censor) {
    ASSERT(text);
    if (!list.Count()) ASSERT_TEXT("matches.Count() != 0");
    CChatFilterText line(text);
    const wchar* rule = list.Ptr();
    const wchar* const end = list.Term();
    while (rule < end && *rule) {
        const wchar kind = *rule++;
        const wchar* word = rule;
        while (rule < end && *rule) ++rule;
        // Why: a list without the terminator of its last word ends there rather than reading past it.
        if (rule == end) break;
        const unsigned wordChars = (unsigned)(rule - word);
        ++rule;
        // Why: an empty word stands at every place, and would suppress every line.
        if (!wordChars) continue;
        const unsigned at = line.Find(word, wordChars);
        if (at == CHAT_FILTER_NONE) continue;
        if (kind == CHAT_FILTER_KIND_WORD) {
            if (at && !ChatFilterIsBoundary(line.At(at - 1))) continue;
            if (!ChatFilterIsBoundary(line.At(at + wordChars))) continue;
        }
        if (!censor) {
            text[0] = 0;
            return 1;
        }
        line.Censor(at, wordChars);
    }
    return 0;
}

void ChatFilterLoad(const wchar* path, TArray<wchar>* censorList, TArray<wchar>* suppressList,
                    uint32_t logFailure) {
    ASSERT(path && censorList && suppressList);
    HProfile profile = ProfileCreate();
    if (!ProfileLoad(profile, path)) {
        if (logFailure) LogMsg(LOG_ERROR, "Failed to load message of the day file.");
        HandleClose(profile);
        return;
    }
    HProfKeyEnum keys = ProfKeyEnumCreate(profile, CHAT_FILTER_SECTION);
    while (const wchar* key = ProfKeyEnumNext(keys)) {
        // Why: an empty word would match every line.
        if (!*key) continue;
        const wchar* action = ProfileGetString(profile, CHAT_FILTER_SECTION, key, u"Censor", 0);
        const wchar* kind = ProfileGetString(profile, CHAT_FILTER_SECTION, key, u"", 1);
        TArray<wchar>* list = nullptr;
        if (!StrCmpI(action, u"Censor"))
            list = censorList;
        else if (!StrCmpI(action, u"Suppress"))
            list = suppressList;
        if (!list) continue;
        list->Add(!StrCmpI(kind, u"Word") ? CHAT_FILTER_KIND_WORD : CHAT_FILTER_KIND_ANYWHERE);
        list->Add(key, StrLen(key) + 1);
    }
    HandleClose(keys);
    HandleClose(profile);
}

void ChatFilterTestSetSources(const wchar* playerPath, const wchar* motdPath, FChatFilterPending pending) {
    s_chatFilterTestPlayerPath = playerPath;
    s_chatFilterTestMotdPath = motdPath;
    s_chatFilterTestPending = pending;
}

void ChatFilterTestReset() {
    ChatFilterEmpty(&s_chatFilterPlayer);
    ChatFilterEmpty(&s_chatFilterMotd);
    s_chatFilterCheckMs = 0;
    s_chatFilterStamp = 0;
}
