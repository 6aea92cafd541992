// InLocal.h: what the installation's files share: the install items, the registry folder and texts,
// the folder dialog as an object, and the seams that the tests set.
#pragma once

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsDialog.h"
#include "Base/Os/Win32/OsReg.h"
#include "Base/Os/Win32/OsWindow.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Path.h"

// ---- Install items (InItem.cpp) ----

// Item flags: the scope an item belongs to, whether its failure may be passed over, and (no effect here)
// whether the shell is told that a launcher's folder changed.
enum : unsigned {
    IN_ITEM_ALL_USERS = 1,
    IN_ITEM_CURRENT_USER = 2,
    IN_ITEM_SCOPES = 3,
    IN_ITEM_OPTIONAL = 4,
    IN_ITEM_NOTIFY = 8,
};

// One step of an installation, with the step that undoes it.
class CInItem {
public:
    explicit CInItem(unsigned flags) : m_flags(flags) {}
    virtual ~CInItem() = default;
    CInItem(const CInItem&) = delete;
    CInItem& operator=(const CInItem&) = delete;

    virtual bool Install() = 0;              // false when the step failed; nothing of it then stays
    virtual void Uninstall() = 0;            // undoes the step; failures are passed over
    virtual const wchar* Target() const = 0; // the path or key the item works on

    unsigned Flags() const { return m_flags; }
    bool m_failed = false; // its install failed: it has nothing to undo

private:
    unsigned m_flags;
};

CInItem* InNewFolderItem(unsigned flags, const wchar* path);
// The image is the caller's and must outlive the item.
CInItem* InNewProgramItem(unsigned flags, const wchar* path, const void* image, unsigned bytes);
CInItem* InNewLauncherItem(unsigned flags, const wchar* path, const char* nameUtf8, const wchar* target);
CInItem* InNewLinkItem(unsigned flags, const wchar* path, const char* nameUtf8, const char* url);
// The key under root, and the string value when value is not empty.
CInItem* InNewRegItem(unsigned flags, HRegKey root, const wchar* key, const wchar* value, const wchar* text);
// Installs nothing; uninstalling deletes every file that matches pattern.
CInItem* InNewPatternItem(unsigned flags, const wchar* pattern);

// ---- Shared state (InInstall.cpp) ----

const wchar* InRegistryFolder(); // "Software\Corvane\<product name>"; asserts before InInit
bool InAllUsersAllowed();        // root, unless a test says otherwise
bool InShowMessage(const char* titleUtf8, const char* textUtf8);

// ---- The folder dialog (InFolder.cpp) ----

// Dialog item ids.
enum : unsigned {
    IN_ID_OK = 1,
    IN_ID_CANCEL = 2,
    IN_ID_LOCATION_LABEL = 101,
    IN_ID_LIST_LABEL = 102,
    IN_ID_PATH = 103,
    IN_ID_TREE = 104,
};

class CInFolderDialog final : public OsWindow {
public:
    explicit CInFolderDialog(const wchar* initialPath);
    ~CInFolderDialog();

    bool Create();        // the window and the tree's roots; false when the kit cannot make a window
    bool Step(bool wait); // one step of the kit's pump; false once the dialog is done
    bool Chosen() const { return m_chosen; }
    const wchar* Path() const { return m_path; } // the checked folder once chosen
    void Destroy();

    // For the tests: where things are (96-DPI units) and what the tree shows.
    OsWindowRect ControlRect(unsigned id) const;
    OsWindowRect RowRect(unsigned row) const; // a row of the tree as it is scrolled now
    unsigned RowCount() const { return m_rows.Count(); }
    const wchar* RowPath(unsigned row) const;
    const wchar* EditText() const { return m_edit.Text(); }

    void OnInput(const OsMsg& msg) override;
    void OnPaint(uint8_t* pixels, unsigned width, unsigned height) override;

private:
    struct Node {
        unsigned parent; // ~0u for a root
        unsigned firstChild, childCount;
        unsigned depth;
        bool expanded, enumerated, hasChildren;
        wchar path[MAX_PATH];
        char name[256];
    };
    unsigned AddNode(unsigned parent, const wchar* path, const char* name);
    void Enumerate(unsigned node);
    void Toggle(unsigned node);
    void BuildRows();
    void Select(unsigned row);
    void Ok();
    void OnKey(unsigned key);
    void OnClick(int x, int y, bool doubleClick);
    void EnsureVisible();
    unsigned VisibleRows() const;

    wchar m_initial[MAX_PATH];
    wchar m_path[MAX_PATH] = {};
    COsDialogEdit m_edit{MAX_PATH - 1, false};
    TArray<Node> m_nodes;
    TArray<unsigned> m_rows;   // node of each row shown
    unsigned m_selected = ~0u; // row
    unsigned m_scroll = 0;     // first row shown
    unsigned m_focus = IN_ID_PATH;
    unsigned m_font = 0;
    HPlatWindow m_window = PLAT_WINDOW_NONE;
    bool m_done = false, m_chosen = false;
};

// ---- Test seams ----

// Called before each item's install (false makes it fail) and before each uninstall (its answer is not
// read), with the item's index in its list and its target.
typedef bool (*FInItemHook)(unsigned index, bool install, const wchar* target);
void InSetItemHook(FInItemHook hook);
// Whether the all-users items may be done: 1 yes, 0 no, -1 as the system says (only root may).
void InSetAllUsers(int allowed);
typedef bool (*FInMessageBox)(const char* titleUtf8, const char* textUtf8);
void InSetMessageBox(FInMessageBox proc); // null: the system's
typedef uint64_t (*FInFreeSpace)(const wchar* folder);
void InSetFreeSpace(FInFreeSpace proc); // null: the system's
typedef bool (*FInWritable)(const wchar* folder);
void InSetWritable(FInWritable proc); // null: the system's
uint64_t InFreeSpace(const wchar* folder);
void InResetForTests(); // forgets InInit's texts and folder
