// AcctCliTemplate.h: the skill and equipment template store: the template files under the player's data
// folder ("Templates/Skills", "Templates/Equipment"), their folders and files listed under ids, a
// template's data loaded on demand, and saving, renaming and deleting template files. Part of the account
// module's context; the template windows learn of every change through UI messages.
#pragma once

#include "Base/Rtl/Hash.h"
#include "Base/Rtl/IdMgr.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Types.h"
#include "Vq/Account/AcctTemplate.h"

#include <cstdint>

enum : unsigned {
    ACCOUNT_TEMPLATE_TYPE_SKILL = 0,
    ACCOUNT_TEMPLATE_TYPE_EQUIP = 1,
    ACCOUNT_TEMPLATE_TYPES = 2,
};
enum : unsigned {
    ACCOUNT_TEMPLATE_STORE_LOCAL = 0,
    ACCOUNT_TEMPLATE_STORES = 1,
};
// Values of the error outputs (ACCOUNT_TEMPLATE_ERROR_DECODE and _NONE are AcctTemplate.h's 0 and 3).
enum : unsigned {
    ACCOUNT_TEMPLATE_ERROR_NAME = 1, // the name is empty after cleaning
    ACCOUNT_TEMPLATE_ERROR_FILE = 2, // a file or folder operation failed, or the path does not fit
};
// Longest cleaned name, folder path or file path, terminator included.
constexpr unsigned ACCOUNT_TEMPLATE_NAME_CHARS = MAX_PATH;
// A template file larger than this holds no code.
constexpr unsigned ACCOUNT_TEMPLATE_FILE_MAX_BYTES = 64 * 1024;

struct AcctCliTemplateDir {
    uint32_t id;
    wchar path[ACCOUNT_TEMPLATE_NAME_CHARS]; // relative to the type folder
    uint32_t type;
    CHashLink hashLink;
};

struct AcctCliTemplateRecord {
    uint32_t id;
    wchar name[ACCOUNT_TEMPLATE_NAME_CHARS]; // relative path without ".txt"
    uint32_t store;
    uint32_t type;
    union {
        AccountTemplateDataSkill skill; // type ACCOUNT_TEMPLATE_TYPE_SKILL
        AccountTemplateDataEquip equip; // type ACCOUNT_TEMPLATE_TYPE_EQUIP
    } data;                             // all zero until loaded; loaded when its first word is not 0
    CHashLink hashLink;
};

// The store: one per account context, game thread only. Constructed empty; the owner calls
// AcctCliTemplateRelease before destroying it (the destructor frees what is left without messages).
struct AcctCliTemplateStore {
    AcctCliTemplateStore();
    ~AcctCliTemplateStore();
    AcctCliTemplateStore(const AcctCliTemplateStore&) = delete;
    AcctCliTemplateStore& operator=(const AcctCliTemplateStore&) = delete;

    uint32_t m_state[ACCOUNT_TEMPLATE_TYPES]; // 0 not listed, 1 listing, 2 ready
    TIdMgr<AcctCliTemplateDir> m_templateDirIdManager;
    THashTable<AcctCliTemplateDir> m_dirHash;
    TIdMgr<AcctCliTemplateRecord> m_templateIdManager;
    THashTable<AcctCliTemplateRecord> m_templateHash;
};

// Every operation runs on the game thread. An id that is not in use, a type above 1 or a store above 0 is
// a caller's bug (fatal assertion); file and folder failures come back through the result and the error
// output (optional: may be null), never as an assertion. Paths are the Windows form.

// Removes every record of both types, broadcasting UI_MSG_TEMPLATE_REMOVED per template: the context's end.
void AcctCliTemplateRelease(AcctCliTemplateStore* store);

// Lists the type's folders and ".txt" files once (nothing while listed) and broadcasts
// UI_MSG_TEMPLATES_LISTED {type}.
void AcctCliTemplateLoad(AcctCliTemplateStore* store, unsigned type);
unsigned AcctCliTemplateIsReady(const AcctCliTemplateStore* store, unsigned type); // 1 once listed
// Removes the type's folders and templates (UI_MSG_TEMPLATE_REMOVED each); the type is unlisted again.
void AcctCliTemplateUnload(AcctCliTemplateStore* store, unsigned type);

// The next folder (template of store 0) of the type after *id whose path (name) holds filter at a point
// after which no backslash follows, letters compared without case: 1 and its id, or 0 and *id 0. An empty
// filter gives the top-level entries.
unsigned AcctCliTemplateNextDir(const AcctCliTemplateStore* store, unsigned type, const wchar* filter,
                                unsigned* dirId);
unsigned AcctCliTemplateNextInDir(const AcctCliTemplateStore* store, unsigned type, const wchar* filter,
                                  unsigned* templateId);

const wchar* AcctCliTemplateGetDirPath(const AcctCliTemplateStore* store, unsigned dirId);
const wchar* AcctCliTemplateGetName(const AcctCliTemplateStore* store, unsigned templateId); // after "\"
unsigned AcctCliTemplateGetStore(const AcctCliTemplateStore* store, unsigned templateId);
unsigned AcctCliTemplateGetType(const AcctCliTemplateStore* store, unsigned templateId);
// The type folder's full path: true, or false (path empty) when the user data folder is unknown or the
// path does not fit in chars.
bool AcctCliTemplateGetTypePath(unsigned type, wchar* path, unsigned chars);

// A template's data, from the record or else read from its file (which must hold a code of the record's
// type): 1 and the data, or 0 with the block cleared and *error 2 (no file) or 0 (no code of that type).
unsigned AcctCliTemplateLoadSkill(AcctCliTemplateStore* store, unsigned templateId,
                                  AccountTemplateDataSkill* data, unsigned* error);
unsigned AcctCliTemplateLoadEquip(AcctCliTemplateStore* store, unsigned templateId,
                                  AccountTemplateDataEquip* data, unsigned* error);
// Writes the data's code to the file of the cleaned name (replacing it) and keeps the data in the name's
// record (UI_MSG_TEMPLATE_REPLACED) or a new one (UI_MSG_TEMPLATE_ADDED): 1, or 0 with *error 1 (no name
// left) or 2 (file or folder failed, or a path too long).
unsigned AcctCliTemplateSaveSkill(AcctCliTemplateStore* store, unsigned storeId, const wchar* name,
                                  const AccountTemplateDataSkill& data, unsigned* error);
unsigned AcctCliTemplateSaveEquip(AcctCliTemplateStore* store, unsigned storeId, const wchar* name,
                                  const AccountTemplateDataEquip& data, unsigned* error);
// Saves the template's data under the new name without replacing an existing file, then deletes the old
// template: 1, or 0 with the old template kept and *error 1 or 2.
unsigned AcctCliTemplateRename(AcctCliTemplateStore* store, unsigned templateId, const wchar* newName,
                               unsigned* error);
// Deletes the template's file and record (UI_MSG_TEMPLATE_REMOVED): 1, or 0 with *error 2 (kept).
unsigned AcctCliTemplateDelete(AcctCliTemplateStore* store, unsigned templateId, unsigned* error);
// AcctTemplateClassifyCode under the module's name.
unsigned AcctCliTemplateClassifyCode(const wchar* code);

// Name cleaning: blanks and full stops at the start, the characters . * : / < > | " ? and control
// characters, blanks at the end, leading backslashes and empty or blank folder parts go.
// ACCOUNT_TEMPLATE_ERROR_NONE with the cleaned name (so it always names a path inside the type folder),
// ACCOUNT_TEMPLATE_ERROR_NAME when nothing is left, ACCOUNT_TEMPLATE_ERROR_FILE when it does not fit in
// ACCOUNT_TEMPLATE_NAME_CHARS (never cut).
unsigned AcctCliTemplateCleanName(const wchar* name, wchar (&clean)[ACCOUNT_TEMPLATE_NAME_CHARS]);

// Test seam: the user data folder the store uses instead of InGetUserDataPath (null: that one again).
void AcctCliTemplateTestSetUserDataPath(const wchar* folder);
