// TemplatesList.cpp: the templates list's browsing state over the template store.
#include "Vq/Ui/Game/Templates/TemplatesList.h"

#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesNames.h"

#include <algorithm>

namespace {

constexpr uint32_t TemplatesTemplateCode(uint32_t id) { return 2 * id + 1; }
constexpr uint32_t TemplatesFolderCode(uint32_t id) { return 2 * id; }

} // namespace

int TemplatesListEntryAfter(const TemplatesListEntry& a, const TemplatesListEntry& b) {
    if (a.folder != b.folder) return !a.folder;
    if (a.folder) {
        if ((a.code == 0) != (b.code == 0)) return b.code == 0;
    } else if (a.error != b.error) {
        return a.error;
    }
    return TemplatesNameCompare(a.name.c_str(), b.name.c_str()) > 0;
}

TemplatesListCalls TemplatesListDefaultCalls() {
    TemplatesListCalls calls = {};
    calls.skillsCanApply = [](uint32_t agent, const AccountTemplateDataSkill& data) {
        return TemplatesSkillsCanApply(agent, data, nullptr);
    };
    calls.equipmentCanApply = [](uint32_t agent, const AccountTemplateDataEquip& data) {
        return TemplatesEquipmentCanApply(agent, data, nullptr, nullptr);
    };
    return calls;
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

bool TemplatesList::ComputeError(uint32_t templateId) const {
    if (!m_agent) return false;
    unsigned error = ACCOUNT_TEMPLATE_ERROR_NONE;
    if (AcctCliTemplateGetType(m_store, templateId) == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        AccountTemplateDataSkill data = {};
        return !AcctCliTemplateLoadSkill(m_store, templateId, &data, &error) || !m_calls.skillsCanApply(m_agent, data);
    }
    AccountTemplateDataEquip data = {};
    return !AcctCliTemplateLoadEquip(m_store, templateId, &data, &error) || !m_calls.equipmentCanApply(m_agent, data);
}

void TemplatesList::AddTemplate(uint32_t templateId) {
    const uint32_t code = TemplatesTemplateCode(templateId);
    for (const TemplatesListEntry& entry : m_entries)
        if (entry.code == code) return;
    m_entries.push_back({code, templateId, false, ComputeError(templateId), AcctCliTemplateGetName(m_store, templateId)});
}

void TemplatesList::Sort() {
    // Names that compare equal keep the order they were added in.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const TemplatesListEntry& a, const TemplatesListEntry& b) {
                         return TemplatesListEntryAfter(b, a) != 0;
                     });
}

void TemplatesList::Refill() {
    m_entries.clear();
    if (m_type == TEMPLATES_LIST_TYPE_NONE || !AcctCliTemplateIsReady(m_store, m_type)) {
        m_hasSelection = false;
        return;
    }
    const std::u16string filter = Filter();
    if (m_path.size() > 1) m_entries.push_back({0, 0, true, false, u".."});
    unsigned id = 0;
    while (AcctCliTemplateNextDir(m_store, m_type, filter.c_str(), &id)) {
        const wchar* path = AcctCliTemplateGetDirPath(m_store, id);
        const wchar* slash = nullptr;
        for (const wchar* at = path; *at; ++at)
            if (*at == u'\\') slash = at;
        m_entries.push_back({TemplatesFolderCode(id), id, true, false, slash ? slash + 1 : path});
    }
    id = 0;
    while (AcctCliTemplateNextInDir(m_store, m_type, filter.c_str(), &id)) AddTemplate(id);
    Sort();
    if (m_hasSelection)
        m_hasSelection = std::any_of(m_entries.begin(), m_entries.end(),
                                     [&](const TemplatesListEntry& entry) { return entry.code == m_selectedCode; });
}

void TemplatesList::SetAgent(uint32_t agent) {
    if (agent == m_agent) return;
    m_agent = agent;
    RemarkAll();
}

void TemplatesList::RemarkAll() {
    bool changed = false;
    for (TemplatesListEntry& entry : m_entries) {
        if (entry.folder) continue;
        const bool error = ComputeError(entry.id);
        changed |= error != entry.error;
        entry.error = error;
    }
    if (changed) Sort();
}

TemplatesListSelection TemplatesList::Selection() const {
    if (!m_hasSelection) return {0, 1};
    if (m_selectedCode & 1) return {m_selectedCode / 2, 1};
    return {m_selectedCode / 2, 0};
}

void TemplatesList::Select(TemplatesListSelection selection) {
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
        if (path.size() >= ACCOUNT_TEMPLATE_NAME_CHARS) {
            LogMsg(LOG_ERROR, "TemplatesList: folder %u's path is too long to enter; the list stays where it is",
                   m_selectedCode / 2);
            return false;
        }
    }
    m_path = path;
    Refill();
    return true;
}

void TemplatesList::OnTemplateAdded(uint32_t templateId) {
    if (m_type == TEMPLATES_LIST_TYPE_NONE || m_waiting || AcctCliTemplateGetType(m_store, templateId) != m_type)
        return;
    // Only a template directly in the current folder belongs here; the next refill would drop any other.
    const std::u16string filter = Filter();
    unsigned id = 0;
    while (AcctCliTemplateNextInDir(m_store, m_type, filter.c_str(), &id))
        if (id == templateId) {
            AddTemplate(templateId);
            Sort();
            return;
        }
}

void TemplatesList::OnTemplateRemoved(uint32_t templateId) {
    const uint32_t code = TemplatesTemplateCode(templateId);
    const size_t before = m_entries.size();
    std::erase_if(m_entries, [&](const TemplatesListEntry& entry) { return entry.code == code; });
    if (m_entries.size() != before && m_hasSelection && m_selectedCode == code) m_hasSelection = false;
}

void TemplatesList::OnTemplateReplaced(uint32_t templateId) {
    for (TemplatesListEntry& entry : m_entries)
        if (!entry.folder && entry.id == templateId) {
            const bool error = ComputeError(templateId);
            if (error == entry.error) return;
            entry.error = error;
            Sort();
            return;
        }
}

void TemplatesList::OnTypeListed(uint32_t type) {
    if (type != m_type || type == TEMPLATES_LIST_TYPE_NONE) return;
    m_waiting = false;
    Refill();
}

void TemplatesList::OnProfessionsChanged(uint32_t agent) {
    if (agent && agent == m_agent) RemarkAll();
}
