// TemplatesList.h: the templates list's browsing state: the stored templates of one type seen as a folder
// tree (current path, the parent-folder entry, the folders and templates directly in the path), the
// selection and entering folders; and the rules the list's entries keep for themselves: their order and
// the mark of a template that cannot be put on a given character. The load, save and manage windows embed
// it. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Account/AcctCliTemplate.h"

#include <cstdint>
#include <string>
#include <vector>

// The type meaning "no type chosen yet" (the list is empty).
constexpr uint32_t TEMPLATES_LIST_TYPE_NONE = ACCOUNT_TEMPLATE_TYPES;

// What the list reports as selected: a template {id, 1}, a folder {id, 0}, the parent-folder entry {0, 0},
// nothing {0, 1}.
struct TemplatesListSelection {
    uint32_t id;
    uint32_t isTemplate;
    bool operator==(const TemplatesListSelection&) const = default;
};

struct TemplatesListEntry {
    uint32_t code; // template 2 x id + 1, folder 2 x id, parent-folder entry 0
    uint32_t id;   // template or folder id; 0 for the parent-folder entry
    bool folder;   // folders and the parent-folder entry
};

// What an entry tells the list's order about itself.
struct TemplatesListSortKey {
    bool folder; // folders and the parent-folder entry
    bool parent; // the parent-folder entry
    bool error;  // a template marked as not for the list's character
    const wchar* copyName; // ".." , the folder's whole path, or the template's name
};
// Nonzero when entry a goes after entry b: folders before templates, the parent-folder entry first,
// templates without the error mark before those with it, then the copy names by TemplatesNameCompare.
int TemplatesListEntryAfter(const TemplatesListSortKey& a, const TemplatesListSortKey& b);

// What the list asks of the modules around it, one table tests replace.
struct TemplatesListCalls {
    uint32_t (*skillsCanApply)(uint32_t agent, const AccountTemplateDataSkill& data);
    uint32_t (*equipmentCanApply)(uint32_t agent, const AccountTemplateDataEquip& data);
    // Asks the store to list the type; a store that lists later tells UI_MSG_TEMPLATES_LISTED then.
    void (*listType)(AcctCliTemplateStore* store, unsigned type) = AcctCliTemplateLoad;
};
TemplatesListCalls TemplatesListDefaultCalls();

// A template entry's error mark: with an agent, true when the template's data does not load or the
// can-apply test refuses it; false without an agent (0).
bool TemplatesListTemplateRefused(AcctCliTemplateStore* store, const TemplatesListCalls& calls, uint32_t agent,
                                  uint32_t templateId);

class TemplatesList {
public:
    // store: the template store browsed (not owned, outlives the list).
    explicit TemplatesList(AcctCliTemplateStore* store, const TemplatesListCalls& calls = TemplatesListDefaultCalls());

    // The template type shown. A value above TEMPLATES_LIST_TYPE_NONE is refused (false, Error line, state
    // kept). A change empties the list for TEMPLATES_LIST_TYPE_NONE, otherwise reloads the type.
    bool SetType(uint32_t type);
    uint32_t Type() const { return m_type; }
    // Reads the type from disk again and refills (nothing for TEMPLATES_LIST_TYPE_NONE).
    void Reload();
    // Rebuilds the entries of the current path from the store (the parent-folder entry, then the folders,
    // then the templates, each in the store's order), keeping the selection when its entry is still there.
    // Nothing while the type is none or not listed yet.
    void Refill();

    // The current folder relative to the type's root, always ending with a backslash ("\" at the root).
    const wchar* Path() const { return m_path.c_str(); }
    TemplatesListSelection Selection() const;
    // Selects a template {id, 1} or a folder {id, 0} when its entry is listed; {0, 0} selects the
    // parent-folder entry inside a folder; {0, 1}, {0, 0} at the root and entries not listed clear it.
    void Select(TemplatesListSelection selection);
    // Enters the selected folder, or the parent folder for the parent-folder entry: true. False for a
    // template or no selection, and for a folder whose path would not fit (Error line, path kept).
    bool EnterSelected();
    // While the type is being read (cleared when the store reports the type listed).
    bool Waiting() const { return m_waiting; }
    const std::vector<TemplatesListEntry>& Entries() const { return m_entries; }

    // The store's messages: a template added (listed when it is of the list's type and directly in the
    // current folder: true), removed (true when it was listed), a type listed (refill).
    bool OnTemplateAdded(uint32_t templateId);
    bool OnTemplateRemoved(uint32_t templateId);
    void OnTypeListed(uint32_t type);

private:
    std::u16string Filter() const;
    bool AddTemplate(uint32_t templateId);

    AcctCliTemplateStore* m_store;
    TemplatesListCalls m_calls;
    std::u16string m_path = u"\\";
    uint32_t m_type = TEMPLATES_LIST_TYPE_NONE;
    bool m_waiting = false;
    bool m_hasSelection = false;
    uint32_t m_selectedCode = 0;
    std::vector<TemplatesListEntry> m_entries;
};
