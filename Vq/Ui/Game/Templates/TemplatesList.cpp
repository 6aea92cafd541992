// TemplatesList.cpp: the templates list's browsing state over the template store.
#include "Vq/Ui/Game/Templates/TemplatesList.h"

#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesNames.h"

#include <algorithm>

namespace {

// An entry's code packs kind and id into one number: the low bit is set for a template and clear
// for a folder, so template 5 is 11 and folder 5 is 10. Halving the code gives the id back for
// both. Folder code 0 stands for the parent-folder entry, so the scheme needs real folder ids to
// start above 0.
constexpr uint32_t TemplatesTemplateCode(uint32_t id) { return 2 * id + 1; }
constexpr uint32_t TemplatesFolderCode(uint32_t id) { return 2 * id; }

} // namespace

int TemplatesListEntryAfter(const TemplatesListSortKey& a, const TemplatesListSortKey& b) {
    // The two differ, so exactly one is a template; a goes after b when a is that one.
    if (a.folder != b.folder) return !a.folder;
    if (a.folder) {
        if (a.parent != b.parent) return b.parent;
    } else if (a.error != b.error) {
        return a.error;
    }
    // Equal names answer 0 in both directions, so neither entry claims to go after the other, as a
    // sort needs.
    return TemplatesNameCompare(a.copyName, b.copyName) > 0;
}

TemplatesListCalls TemplatesListDefaultCalls() {
    // The empty braces leave listType at its declared default, AcctCliTemplateLoad; the two tests
    // have no default and are set below.
    TemplatesListCalls calls = {};
    calls.skillsCanApply = [](uint32_t agent, const AccountTemplateDataSkill& data) {
        return TemplatesSkillsCanApply(agent, data, nullptr);
    };
    calls.equipmentCanApply = [](uint32_t agent, const AccountTemplateDataEquip& data) {
        return TemplatesEquipmentCanApply(agent, data, nullptr, nullptr);
    };
    return calls;
}

bool TemplatesListTemplateRefused(AcctCliTemplateStore* store, const TemplatesListCalls& calls, uint32_t agent,
                                  uint32_t templateId) {
    if (!agent) return false;
    unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
    if (AcctCliTemplateGetType(store, templateId) == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        AccountTemplateDataSkill data = {};
        // A failed load counts as refused before the test runs, so the test never sees data that
        // was not filled. A type other than skill takes the equipment path below.
        return !AcctCliTemplateLoadSkill(store, templateId, &data, &error) || !calls.skillsCanApply(agent, data);
    }
    AccountTemplateDataEquip data = {};
    return !AcctCliTemplateLoadEquip(store, templateId, &data, &error) || !calls.equipmentCanApply(agent, data);
}

TemplatesList::TemplatesList(AcctCliTemplateStore* store, const TemplatesListCalls& calls)
    : m_store(store), m_calls(calls) {}

bool TemplatesList::SetType(uint32_t type) {
    if (type > TEMPLATES_LIST_TYPE_NONE) {
        LogMsg(LOG_ERROR, "TemplatesList: template type %u refused; the list keeps type %u", type, m_type);
        return false;
    }
    if (type == m_type) return true;
    m_type = type;
    // The flag belonged to the type just left; Reload raises it again if the new type is not
    // listed at once.
    m_waiting = false;
    if (type == TEMPLATES_LIST_TYPE_NONE) {
        m_entries.clear();
        m_hasSelection = false;
        return true;
    }
    Reload();
    return true;
}

void TemplatesList::Reload() {
    if (m_type == TEMPLATES_LIST_TYPE_NONE) return;
    // The unload comes first so that the listing starts afresh. A store that lists at once is
    // ready on return and the entries are refilled here; otherwise they stay as they are until
    // OnTypeListed.
    AcctCliTemplateUnload(m_store, m_type);
    m_calls.listType(m_store, m_type);
    if (AcctCliTemplateIsReady(m_store, m_type)) {
        m_waiting = false;
        Refill();
    } else {
        m_waiting = true;
    }
}

std::u16string TemplatesList::Filter() const {
    // The store's paths have no leading backslash; the root's filter is empty.
    return m_path.substr(1);
}

bool TemplatesList::AddTemplate(uint32_t templateId) {
    const uint32_t code = TemplatesTemplateCode(templateId);
    for (const TemplatesListEntry& entry : m_entries)
        if (entry.code == code) return false;
    m_entries.push_back({code, templateId, false});
    return true;
}

void TemplatesList::Refill() {
    m_entries.clear();
    if (m_type == TEMPLATES_LIST_TYPE_NONE || !AcctCliTemplateIsReady(m_store, m_type)) {
        m_hasSelection = false;
        return;
    }
    const std::u16string filter = Filter();
    if (m_path.size() > 1) m_entries.push_back({0, 0, true});
    // The id is both the cursor and the result of the store's walk. Zero starts a walk, so it is
    // reset before the templates are walked.
    unsigned id = 0;
    while (AcctCliTemplateNextDir(m_store, m_type, filter.c_str(), &id)) m_entries.push_back({TemplatesFolderCode(id), id, true});
    id = 0;
    while (AcctCliTemplateNextInDir(m_store, m_type, filter.c_str(), &id)) AddTemplate(id);
    // The selection is kept by code, not by position, so it survives a reordering but goes when
    // its entry is no longer in the folder.
    if (m_hasSelection)
        m_hasSelection = std::any_of(m_entries.begin(), m_entries.end(),
                                     [&](const TemplatesListEntry& entry) { return entry.code == m_selectedCode; });
}

TemplatesListSelection TemplatesList::Selection() const {
    // The flag is tested first because m_selectedCode keeps its old value after a selection is
    // cleared. With a selection, 11 answers {5, 1}, 10 answers {5, 0} and 0 answers {0, 0}.
    if (!m_hasSelection) return {0, 1};
    if (m_selectedCode & 1) return {m_selectedCode / 2, 1};
    return {m_selectedCode / 2, 0};
}

void TemplatesList::Select(TemplatesListSelection selection) {
    // Clearing first means every path that finds no listed entry ends with nothing selected.
    m_hasSelection = false;
    if (selection.isTemplate && !selection.id) return;
    const uint32_t code = selection.isTemplate ? TemplatesTemplateCode(selection.id) : TemplatesFolderCode(selection.id);
    for (const TemplatesListEntry& entry : m_entries)
        if (entry.code == code) {
            m_hasSelection = true;
            m_selectedCode = code;
            return;
        }
}

bool TemplatesList::EnterSelected() {
    if (!m_hasSelection || (m_selectedCode & 1)) return false;
    std::u16string path;
    if (m_selectedCode == 0) {
        // "\A\B\" becomes "\A\": drop the trailing backslash and cut after the one before it.
        path = m_path.substr(0, m_path.size() - 1);
        // At the root the shortened path is empty, so no backslash is found and the path stays
        // untouched.
        const size_t slash = path.rfind(u'\\');
        if (slash == std::u16string::npos) {
            LogMsg(LOG_ERROR, "TemplatesList: the path has no parent folder; the list stays where it is");
            return false;
        }
        path.resize(slash + 1);
    } else {
        path = u"\\";
        path += AcctCliTemplateGetDirPath(m_store, m_selectedCode / 2);
        path += u'\\';
        // The comparison includes equality to leave room for the terminator: a path handed out in
        // a buffer of ACCOUNT_TEMPLATE_NAME_CHARS then fits whole.
        if (path.size() >= ACCOUNT_TEMPLATE_NAME_CHARS) {
            LogMsg(LOG_ERROR, "TemplatesList: folder %u's path is too long to enter; the list stays where it is",
                   m_selectedCode / 2);
            return false;
        }
    }
    // The path must change before the refill, which filters by it. Going up from "\A\B\" to "\A\"
    // keeps code 0 selected, because a parent-folder entry is listed there too; at the root it is
    // dropped.
    m_path = path;
    Refill();
    return true;
}

bool TemplatesList::OnTemplateAdded(uint32_t templateId) {
    // While the type is being read an addition is ignored; the refill in OnTypeListed walks the
    // store and picks it up.
    if (m_type == TEMPLATES_LIST_TYPE_NONE || m_waiting || AcctCliTemplateGetType(m_store, templateId) != m_type)
        return false;
    // Only a template directly in the current folder belongs here; the next refill would drop any other.
    const std::u16string filter = Filter();
    unsigned id = 0;
    while (AcctCliTemplateNextInDir(m_store, m_type, filter.c_str(), &id))
        if (id == templateId) return AddTemplate(templateId);
    return false;
}

bool TemplatesList::OnTemplateRemoved(uint32_t templateId) {
    const uint32_t code = TemplatesTemplateCode(templateId);
    // The erase count is 0 when the template was not listed here, for example because it sits in
    // another folder.
    if (!std::erase_if(m_entries, [&](const TemplatesListEntry& entry) { return entry.code == code; })) return false;
    if (m_hasSelection && m_selectedCode == code) m_hasSelection = false;
    return true;
}

void TemplatesList::OnTypeListed(uint32_t type) {
    if (type != m_type || type == TEMPLATES_LIST_TYPE_NONE) return;
    m_waiting = false;
    Refill();
}
