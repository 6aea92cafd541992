// InFolder.cpp: the install folder: the proposed folder, the check that a folder can be created, written
// and has room, and the folder dialog with its folder tree on the native window kit.
#include "Base/Os/Win32/Install/InLocal.h"

#include "Base/Os/Win32/OsAnsi.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/StrAnsi.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Path/PlatPath.h"
#include "Platform/Shell/PlatShell.h"
#include "Platform/Signal/PlatSignal.h"

#include <algorithm>

namespace {

// Proposes an install folder, tests whether a folder can take the installation, and lets the
// player pick one in a dialog. The test really creates the folder and then removes what it made,
// and both the proposal and the dialog's OK rest on it. The dialog keeps its folders as nodes in
// m_nodes, flattens the open ones into m_rows, and paints and hit-tests from those rows. Input
// changes the focus, the selection or the edit text and asks for a repaint. InChooseFolder drives
// it in a fixed order: Create, Step until it returns false, read the result, Destroy.
constexpr unsigned MESSAGE_BYTES = 2048;
// Marks a root's missing parent and also "no row selected". As the largest unsigned value it fails
// every test of m_selected against the row count, so no separate flag is needed.
constexpr unsigned NO_NODE = ~0u;
constexpr int DIALOG_WIDTH = 420, DIALOG_HEIGHT = 372;
constexpr int ROW_HEIGHT = 18, INDENT = 16, EXPANDER = 9;
constexpr int FONT_HEIGHT = 13;

struct ControlPlace {
    unsigned id;
    OsWindowRect rect;
};
// ControlRect serves these rectangles to painting and to hit-testing alike, so a control moved
// here moves in both. The tree's height also sets how many rows are shown.
constexpr ControlPlace s_places[] = {
    {IN_ID_LOCATION_LABEL, {12, 10, 408, 26}}, {IN_ID_PATH, {12, 28, 408, 50}},
    {IN_ID_LIST_LABEL, {12, 60, 408, 76}},     {IN_ID_TREE, {12, 78, 408, 326}},
    {IN_ID_OK, {222, 336, 312, 362}},          {IN_ID_CANCEL, {318, 336, 408, 362}},
};
// OnClick walks this list too, so a control left out of it, such as the two labels, takes neither
// the focus nor clicks.
constexpr unsigned s_tabOrder[] = {IN_ID_PATH, IN_ID_TREE, IN_ID_OK, IN_ID_CANCEL};

bool IsFolderPathSlash(wchar ch) {
    return ch == u'\\' || ch == u'/';
}

// Keeps the first character even when it is a slash, so the root "\" stays a path while "\a\\"
// becomes "\a".
void StripSlash(wchar* path) {
    unsigned length = StrLen(path);
    while (length > 1 && IsFolderPathSlash(path[length - 1])) path[--length] = 0;
}

// Cuts path back to its parent folder; false when nothing is left to cut.
bool CutToParent(wchar* path) {
    // The first loop drops the last name, the second the slashes before it: "\a\b" becomes "\a"
    // and "\a" becomes "\". A trailing slash would count as an empty last name, so callers strip
    // it first.
    unsigned length = StrLen(path);
    while (length && !IsFolderPathSlash(path[length - 1])) --length;
    while (length > 1 && IsFolderPathSlash(path[length - 1])) --length;
    // The root "\" comes out no shorter and a bare name without a slash comes out empty. Both end
    // the climb, which keeps the loops of TestFolder and RemoveCreated from running forever.
    if (!length || length >= StrLen(path)) return false;
    path[length] = 0;
    return true;
}

// The creation test: path made absolute into full, created with its missing parents, and a file written
// in it. 0, or the error: 3 for an empty path, else the system's. *existing gets the length of the part of
// full that existed before, so that RemoveCreated removes only what the test made.
unsigned TestFolder(const wchar* path, wchar* full, unsigned* existing) {
    // Set before any return, because callers pass full and *existing to RemoveCreated even after
    // an error, and an empty full makes that do nothing.
    full[0] = 0;
    *existing = 0;
    if (!path[0]) return PLAT_ERROR_PATH_NOT_FOUND;
    if (!PathFromString(full, path, MAX_PATH)) {
        // Zero means success to the callers, so a failure that left no system error still has to
        // return a code.
        const unsigned error = OsGetLastError();
        return error ? error : PLAT_ERROR_PATH_NOT_FOUND;
    }
    StripSlash(full);
    // Climbs from full to the nearest ancestor that exists, and must do so before anything is
    // created. With only "\a\b" present, "\a\b\c\d" gives an *existing of 4.
    wchar probe[MAX_PATH];
    StrCopy(probe, full, MAX_PATH);
    while (OsGetFileAttributes(probe) == PLAT_FILE_ATTR_INVALID)
        if (!CutToParent(probe)) break;
    *existing = StrLen(probe);
    const unsigned created = PathCreateDirectory(full, PATH_DIR_ALL_LEVELS | PATH_DIR_SYSTEM_CODES);
    if (created) return created;
    char native[PLAT_PATH_NATIVE_BYTES];
    if (!OsPathToNative(full, native)) return OsGetLastError();
    // Creating the folder proves nothing when it was already there, so writing into it is tested
    // separately.
    if (!PlatShellProbeFolder(native)) {
        const unsigned error = OsGetLastError();
        return error ? error : PLAT_ERROR_ACCESS_DENIED;
    }
    return 0;
}

// Removes the folders of full that the test made, deepest first. Why: a folder that was there before
// stays, even when empty: the player may have made it for this very purpose.
void RemoveCreated(wchar* full, unsigned existing) {
    // Lengths stand for depth, since each cut leaves a prefix of full. For "\a\b\c\d" with
    // existing 4, the lengths 8 and 6 are removed and 4 stops the loop. A folder that cannot be
    // removed ends the run, as its parents are then not empty either. full is shortened in place.
    while (full[0] && StrLen(full) > existing) {
        if (!OsRemoveDirectory(full) || !CutToParent(full)) return;
    }
}

// Compares only the file name, ignoring case, with four names built from the product's short name.
// InGetDefaultFolder uses it so that the folder a setup program was started from is not proposed.
bool IsSetupProgram(const wchar* path) {
    const wchar* name = PathFindFileName(path);
    wchar setup[64];
    const wchar* forms[] = {u"%sSetup", u"%sSetup.exe", u"%sSetupFull", u"%sSetupFull.exe"};
    for (const wchar* form : forms) {
        StrPrintf(setup, arrsize(setup), form, ProductShortName());
        if (!StrCmpI(name, setup)) return true;
    }
    return false;
}

// Runs a getter that fills a native path and returns 0 on failure, then converts the result to the
// wide form used here. dest is meaningful only when this returns true.
bool NativeFolder(wchar* dest, unsigned chars, unsigned (*get)(char*, unsigned)) {
    char native[PLAT_PATH_NATIVE_BYTES];
    return get(native, sizeof(native)) && PlatPathFromNative(dest, chars, native);
}

// Fixes the folder argument of PlatShellGetFolder so that it fits the getter type NativeFolder
// takes.
unsigned DataFolder(char* dest, unsigned bytes) {
    return PlatShellGetFolder(PLAT_SHELL_DATA_USER, dest, bytes);
}

} // namespace

// Tries in turn the recorded installation, the running program's folder unless it is a setup
// program, the user's data folder, and the home folder. The first that serves wins. The game's
// name is appended only to the last two, since the first two already are program folders.
void InGetDefaultFolder(unsigned chars, wchar* dest) {
    ASSERT(chars && "chars");
    ASSERT(dest && "directory");
    ASSERT(*IInStrGetLocalizedGameName() && "*IInStrGetLocalizedGameName()");
    wchar path[MAX_PATH];
    if (InGetPath(MAX_PATH, path)) {
        PathGetDir(dest, path, chars);
        StripSlash(dest);
        return;
    }
    if (PathGetExeName(path, MAX_PATH) && !IsSetupProgram(path)) {
        PathGetDir(dest, path, chars);
        StripSlash(dest);
        return;
    }
    wchar folder[MAX_PATH], full[MAX_PATH];
    if (NativeFolder(folder, MAX_PATH, DataFolder)) {
        PathCombine(path, folder, IInStrGetLocalizedGameName(), MAX_PATH);
        unsigned existing;
        // This creates and removes folders on disk, so merely asking for the default touches the
        // file system. The cleanup runs whether or not the test passed, and the error is kept in a
        // local until after it.
        const unsigned error = TestFolder(path, full, &existing);
        RemoveCreated(full, existing);
        if (!error) {
            StrCopy(dest, path, chars);
            return;
        }
    }
    // The last resort is not tested, so a caller still has to check the folder it gets. Without a
    // home folder the root stands in for it.
    if (!NativeFolder(folder, MAX_PATH, PlatPathGetHomeDir)) StrCopy(folder, u"\\", MAX_PATH);
    PathCombine(dest, folder, IInStrGetLocalizedGameName(), chars);
}

// On success path is replaced by its absolute form; on failure it is left as it was and the player
// is told why. Either way the folders the test made are gone on return, so a true result does not
// mean the folder exists.
bool InCheckFolder(HPlatWindow owner, unsigned chars, wchar* path) {
    ASSERT(chars && path);
    (void)owner; // the system's message boxes here have no owner
    wchar full[MAX_PATH];
    unsigned existing;
    unsigned error = TestFolder(path, full, &existing);
    // An empty message means the checks passed; the steps below test it instead of a separate
    // flag.
    char message[MESSAGE_BYTES] = "";
    // A length equal to chars is already too long, because the terminator needs a place as well.
    if (!error && StrLen(full) >= chars) error = PLAT_ERROR_FILENAME_TOO_LONG;
    if (error) {
        wchar reason[256];
        OsFormatError(error, reason, arrsize(reason));
        StrPrintf(message, sizeof(message), "%s %S (%u)",
                  InStrGet(error == PLAT_ERROR_PATH_NOT_FOUND ? 4 : 5), reason, error);
    } else {
        // Measured while the tested folder still exists, hence before RemoveCreated. A megabyte
        // here is 1000000 bytes and the division rounds down, so 1999999 bytes count as 1. Text 13
        // is itself the format and receives the needed and the free amount in that order.
        const uint64_t mb = InFreeSpace(full) / 1000000;
        if (mb < IN_NEEDED_MB) StrPrintf(message, sizeof(message), InStrGet(13), IN_NEEDED_MB, (unsigned)mb);
    }
    // Must come before RemoveCreated, which cuts full back in place.
    if (!message[0]) StrCopy(path, full, chars);
    RemoveCreated(full, existing);
    if (!message[0]) return true;
    LogMsg(LOG_ERROR, "InCheckFolder: %s", message);
    InShowMessage(InStrGet(4), message);
    return false;
}

// path is both the folder shown first and the result, and it changes only when a folder was
// chosen.
bool InChooseFolder(unsigned chars, wchar* path) {
    ASSERT(chars && path);
    if (!PlatWindowInit()) return false;
    CInFolderDialog dialog(path);
    if (!dialog.Create()) return false;
    // Why not waiting in the pump: a quit request wakes no window, and it cancels the choice as the close
    // box does.
    while (!PlatSignalQuitRequested() && dialog.Step(false)) PlatClockSleep(10);
    // A quit request overrides an OK already given. The choice is read and copied before the
    // window is destroyed.
    const bool chosen = !PlatSignalQuitRequested() && dialog.Chosen();
    if (chosen) StrCopy(path, dialog.Path(), chars);
    dialog.Destroy();
    return chosen;
}

// ---- The folder dialog ----

namespace {

// The path as the player reads paths here: with "/" (either slash is read back).
void SetShown(COsDialogEdit* edit, const wchar* path) {
    wchar shown[MAX_PATH];
    StrCopy(shown, path, MAX_PATH);
    for (wchar* at = shown; *at; ++at)
        if (*at == u'\\') *at = u'/';
    edit->Set(shown);
}

} // namespace

CInFolderDialog::CInFolderDialog(const wchar* initialPath) {
    StrCopy(m_initial, initialPath, MAX_PATH);
    SetShown(&m_edit, m_initial);
}

CInFolderDialog::~CInFolderDialog() {
    Destroy();
}

// Returns the index of the new node. Nodes refer to each other by index and not by pointer, so the
// links hold however the array grows.
unsigned CInFolderDialog::AddNode(unsigned parent, const wchar* path, const char* name) {
    Node node = {};
    node.parent = parent;
    node.depth = parent == NO_NODE ? 0 : m_nodes[parent].depth + 1;
    // Every folder may have folders inside; one found to have none loses its button when opened.
    node.hasChildren = true;
    StrCopy(node.path, path, MAX_PATH);
    StrCopy(node.name, name, sizeof(node.name));
    return m_nodes.Add(node);
}

bool CInFolderDialog::Create() {
    char title[256];
    OsDialogLabel(title, sizeof(title), InStrGet(3));
    if (!OsWindowCreate(this, title, DIALOG_WIDTH, DIALOG_HEIGHT, true)) return false;
    // Takes the handle of the window just created, so nothing that could activate another window
    // may come between.
    m_window = OsWindowGetActive();
    m_font = OsWindowAddFont(this, FONT_HEIGHT, false, false);
    // The roots: the home folder and the file system's root.
    wchar home[MAX_PATH];
    if (NativeFolder(home, MAX_PATH, PlatPathGetHomeDir)) {
        // Without this a trailing slash would leave PathFindFileName no last name to show for the
        // home folder.
        StripSlash(home);
        char name[256];
        StrToAnsi(name, PathFindFileName(home), sizeof(name));
        AddNode(NO_NODE, home, name);
    }
    AddNode(NO_NODE, u"\\", "/");
    BuildRows();
    return true;
}

// Returns true while the dialog is open. With wait false the caller must pause between calls, as
// InChooseFolder does.
bool CInFolderDialog::Step(bool wait) {
    if (m_done) return false;
    if (!PlatWindowIsWindow(m_window)) {
        m_done = true; // the close box: cancelled
        return false;
    }
    OsWindowPump(wait);
    // The window can also go away while messages are handled. m_chosen stays unset then, so this
    // too counts as a cancel.
    if (!PlatWindowIsWindow(m_window)) m_done = true;
    return !m_done;
}

// Runs from InChooseFolder and again from the destructor, which also covers a dialog whose Create
// failed. A slot of ~0u means there is no window to destroy.
void CInFolderDialog::Destroy() {
    if (m_slot != ~0u) OsWindowDestroy(this);
    m_window = PLAT_WINDOW_NONE;
}

OsWindowRect CInFolderDialog::ControlRect(unsigned id) const {
    for (const ControlPlace& place : s_places)
        if (place.id == id) return place.rect;
    ASSERT(!"a control of the folder dialog");
    return OsWindowRect{};
}

unsigned CInFolderDialog::VisibleRows() const {
    const OsWindowRect tree = ControlRect(IN_ID_TREE);
    // Counts whole rows only, less a margin of 2 at the top and bottom: (326 - 78 - 4) / 18 gives
    // 13 and leaves a strip of 10 pixels.
    return (unsigned)((tree.bottom - tree.top - 4) / ROW_HEIGHT);
}

OsWindowRect CInFolderDialog::RowRect(unsigned row) const {
    const OsWindowRect tree = ControlRect(IN_ID_TREE);
    // Signed arithmetic, so that a row above the scroll position gets a place above the tree and
    // not a huge number. The row after m_scroll has its top at 78 + 2 + 18 = 98.
    const int top = tree.top + 2 + ((int)row - (int)m_scroll) * ROW_HEIGHT;
    return OsWindowRect{tree.left + 2, top, tree.right - 2, top + ROW_HEIGHT};
}

const wchar* CInFolderDialog::RowPath(unsigned row) const {
    ASSERT(row < m_rows.Count());
    return m_nodes[m_rows[row]].path;
}

void CInFolderDialog::Enumerate(unsigned index) {
    // Each folder is read at most once, when first opened; folders created later do not appear in
    // this dialog.
    if (m_nodes[index].enumerated) return;
    m_nodes[index].enumerated = true;
    wchar pattern[MAX_PATH];
    PathCombine(pattern, m_nodes[index].path, u"*", MAX_PATH);
    // Folders only, and not hidden ones, sorted as the player reads them.
    TArray<wchar> names;
    // Offsets into names, which holds the names end to end with their terminators. Offsets stay
    // valid while names grows, and for the same reason text is taken only after the last Add.
    // Reading "b" then "a" gives starts 0 and 2, sorted to 2 and 0.
    TArray<unsigned> starts;
    OsFindData data;
    HOsFind find = OsFindFirstFile(pattern, &data);
    for (bool more = find != nullptr; more; more = OsFindNextFile(find, &data)) {
        // The leading dot rules out "." and "..", which would make the tree endless, and the names
        // Unix treats as hidden.
        if (!(data.attributes & PLAT_FILE_ATTR_DIRECTORY) || (data.attributes & PLAT_FILE_ATTR_HIDDEN) ||
            data.name[0] == u'.')
            continue;
        starts.Add(names.Count());
        names.Add(data.name, StrLen(data.name) + 1);
    }
    OsFindClose(find);
    const wchar* text = names.Ptr();
    std::sort(starts.Ptr(), starts.Ptr() + starts.Count(), [text](unsigned a, unsigned b) {
        // Names equal but for case are ordered by exact comparison, so their order does not depend
        // on the order the system listed them in.
        const int folded = StrCmpI(text + a, text + b);
        return folded ? folded < 0 : StrCmp(text + a, text + b) < 0;
    });
    // The children are added in one run with no other node between, so the first index and a count
    // describe them all.
    const unsigned first = m_nodes.Count();
    for (unsigned i = 0; i < starts.Count(); ++i) {
        wchar path[MAX_PATH];
        char name[256];
        PathCombine(path, m_nodes[index].path, text + starts[i], MAX_PATH);
        StrToAnsi(name, text + starts[i], sizeof(name));
        AddNode(index, path, name);
    }
    m_nodes[index].firstChild = first;
    m_nodes[index].childCount = starts.Count();
    if (!starts.Count()) m_nodes[index].hasChildren = false;
}

// Rebuilds the list of shown nodes from the expanded flags. Row numbers shift when a folder opens
// or closes, so the selection is remembered by node and looked up again; if its node is now
// hidden, nothing is selected.
void CInFolderDialog::BuildRows() {
    const unsigned selectedNode = m_selected < m_rows.Count() ? m_rows[m_selected] : NO_NODE;
    m_rows.Clear();
    m_selected = NO_NODE;
    // Depth first: each node, then the children of an open one.
    TArray<unsigned> stack;
    // Pushed last to first, since the stack gives back the newest entry. Children 3, 4 and 5 are
    // likewise pushed as 5, 4, 3 and come out in sorted order.
    for (unsigned i = m_nodes.Count(); i-- > 0;)
        if (m_nodes[i].parent == NO_NODE) stack.Add(i);
    while (stack.Count()) {
        const unsigned node = *stack.Top();
        stack.Trim(stack.Count() - 1);
        if (node == selectedNode) m_selected = m_rows.Count();
        m_rows.Add(node);
        const Node& n = m_nodes[node];
        if (!n.expanded) continue;
        for (unsigned i = n.childCount; i-- > 0;) stack.Add(n.firstChild + i);
    }
    // A shorter list may end above the old scroll position, which is then pulled back to the last
    // row.
    if (m_scroll >= m_rows.Count()) m_scroll = m_rows.Count() ? m_rows.Count() - 1 : 0;
}

void CInFolderDialog::Toggle(unsigned node) {
    // Must come first, as childCount is known only after reading. A folder without children stays
    // closed and loses its button. Closing leaves the flags of deeper folders alone, so reopening
    // shows them as they were.
    Enumerate(node);
    m_nodes[node].expanded = !m_nodes[node].expanded && m_nodes[node].childCount;
    BuildRows();
}

void CInFolderDialog::EnsureVisible() {
    if (m_selected >= m_rows.Count()) return;
    const unsigned visible = VisibleRows();
    if (m_selected < m_scroll) m_scroll = m_selected;
    // With 13 visible rows, selecting row 20 from scroll 0 scrolls to 20 - 13 + 1 = 8, making it
    // the last row shown.
    if (visible && m_selected >= m_scroll + visible) m_scroll = m_selected - visible + 1;
}

void CInFolderDialog::Select(unsigned row) {
    // Callers rely on this: Down on the last row passes a row past the end and nothing happens.
    if (row >= m_rows.Count()) return;
    m_selected = row;
    wchar path[MAX_PATH];
    // The edit gets the selected folder with the game's name appended, replacing what was typed.
    // The tree thus picks the parent of the install folder.
    PathCombine(path, m_nodes[m_rows[row]].path, IInStrGetLocalizedGameName(), MAX_PATH);
    SetShown(&m_edit, path);
    EnsureVisible();
}

void CInFolderDialog::Ok() {
    StrCopy(m_path, m_edit.Text(), MAX_PATH);
    // A refused folder has already been reported, and the dialog stays open with the text as
    // typed. On success m_path holds the absolute path.
    if (!InCheckFolder(m_window, MAX_PATH, m_path)) return;
    m_chosen = true;
    m_done = true;
}

void CInFolderDialog::OnKey(unsigned key) {
    // Row 0 stands in when nothing is selected, so a key that needs a real selection also tests
    // m_selected.
    const unsigned row = m_selected < m_rows.Count() ? m_selected : 0;
    switch (OsDialogKey(key)) {
    case OS_DIALOG_KEY_ESCAPE:
        m_done = true;
        return;
    case OS_DIALOG_KEY_ENTER:
        // Enter confirms from the path and the tree as well, while Space presses only a focused
        // button; in the path it arrives as a character.
        if (m_focus == IN_ID_CANCEL)
            m_done = true;
        else
            Ok();
        break;
    case OS_DIALOG_KEY_SPACE:
        if (m_focus == IN_ID_OK)
            Ok();
        else if (m_focus == IN_ID_CANCEL)
            m_done = true;
        break;
    case OS_DIALOG_KEY_TAB: {
        const bool back = OsInputIsShiftDown(OS_KEY_SHIFT);
        const unsigned count = arrsize(s_tabOrder);
        unsigned at = 0;
        for (unsigned i = 0; i < count; ++i)
            if (s_tabOrder[i] == m_focus) at = i;
        // Adding count - 1 steps back without going below zero: from place 0 of 4, (0 + 3) % 4 is
        // 3.
        m_focus = s_tabOrder[(at + (back ? count - 1 : 1)) % count];
        break;
    }
    case OS_DIALOG_KEY_BACKSPACE:
        if (m_focus == IN_ID_PATH) m_edit.Backspace();
        break;
    case OS_DIALOG_KEY_UP:
        if (m_focus == IN_ID_TREE && row) Select(row - 1);
        break;
    case OS_DIALOG_KEY_DOWN:
        if (m_focus == IN_ID_TREE) Select(m_selected < m_rows.Count() ? row + 1 : 0);
        break;
    case OS_DIALOG_KEY_PAGE_UP:
        // Compared before subtracting, because the unsigned difference would wrap near the top.
        if (m_focus == IN_ID_TREE) Select(row > VisibleRows() ? row - VisibleRows() : 0);
        break;
    case OS_DIALOG_KEY_PAGE_DOWN:
        if (m_focus == IN_ID_TREE && m_rows.Count())
            Select(std::min(row + VisibleRows(), m_rows.Count() - 1));
        break;
    case OS_DIALOG_KEY_RIGHT:
        if (m_focus == IN_ID_TREE && m_selected < m_rows.Count() && !m_nodes[m_rows[row]].expanded)
            Toggle(m_rows[row]);
        break;
    case OS_DIALOG_KEY_LEFT:
        if (m_focus != IN_ID_TREE || m_selected >= m_rows.Count()) break;
        // Left closes an open folder first, and only on a closed one moves to the parent. The
        // parent is among the rows, since a child is listed only under its open parent.
        if (m_nodes[m_rows[row]].expanded) {
            Toggle(m_rows[row]);
        } else if (m_nodes[m_rows[row]].parent != NO_NODE) {
            const unsigned parent = m_nodes[m_rows[row]].parent;
            for (unsigned i = 0; i < m_rows.Count(); ++i)
                if (m_rows[i] == parent) Select(i);
        }
        break;
    default:
        return;
    }
    if (!m_done) PlatWindowInvalidate(m_window);
}

void CInFolderDialog::OnClick(int x, int y, bool doubleClick) {
    for (unsigned id : s_tabOrder) {
        if (!OsDialogHit(ControlRect(id), x, y)) continue;
        m_focus = id;
        if (id == IN_ID_OK) Ok();
        if (id == IN_ID_CANCEL) m_done = true;
        if (id != IN_ID_TREE) return;
        const OsWindowRect tree = ControlRect(IN_ID_TREE);
        const int offset = y - (tree.top + 2);
        // Checked before dividing: -1 / 18 rounds to 0 and would hit the first row.
        if (offset < 0) return;
        const unsigned row = m_scroll + (unsigned)(offset / ROW_HEIGHT);
        // The second test drops clicks in the strip below the last whole row, where nothing is
        // drawn.
        if (row >= m_rows.Count() || (unsigned)(offset / ROW_HEIGHT) >= VisibleRows()) return;
        const Node& node = m_nodes[m_rows[row]];
        // Must match the box drawn by OnPaint, whose left edge is tree.left + 2 + 2 plus the
        // indent. At depth 1 it starts at 12 + 4 + 16 = 32 and takes clicks from 32 to 42, two
        // pixels wider than the box.
        const int expanderLeft = tree.left + 4 + (int)node.depth * INDENT;
        const bool onExpander = x >= expanderLeft && x < expanderLeft + EXPANDER + 2;
        if ((onExpander || doubleClick) && node.hasChildren) {
            // Copied because Toggle rebuilds m_rows; the row is then found again by node.
            const unsigned nodeIndex = m_rows[row];
            Toggle(nodeIndex);
            for (unsigned i = 0; i < m_rows.Count(); ++i)
                if (m_rows[i] == nodeIndex) Select(i);
            return;
        }
        Select(row);
        return;
    }
}

void CInFolderDialog::OnInput(const OsMsg& msg) {
    switch (msg.type) {
    case OS_MSG_KEY_DOWN:
        // OnKey asks for the repaint itself, and only for keys it handles.
        OnKey(msg.a);
        return;
    case OS_MSG_CHAR:
        // Control characters are dropped, as Backspace, Tab and Enter are handled as keys in
        // OnKey.
        if (m_focus != IN_ID_PATH || msg.a < 0x20) return;
        m_edit.Type((wchar)msg.a);
        break;
    case OS_MSG_MOUSE_DOWN:
        if (msg.a != 0) return;
        OnClick(msg.x, msg.y, msg.b == 1);
        break;
    case OS_MSG_MOUSE_WHEEL: {
        // A delta of 120 gives -3 rows, which is up. From scroll 5 the unsigned addition wraps to
        // 2, and from scroll 2 the comparison stops it at 0. The selection does not move.
        const int rows = -(int32_t)msg.a / 40;
        if (rows < 0)
            m_scroll = (unsigned)-rows > m_scroll ? 0 : m_scroll + (unsigned)rows;
        else if (m_rows.Count())
            m_scroll = std::min(m_scroll + (unsigned)rows, m_rows.Count() - 1);
        break;
    }
    default:
        return;
    }
    if (!m_done) PlatWindowInvalidate(m_window);
}

void CInFolderDialog::OnPaint(uint8_t* pixels, unsigned width, unsigned height) {
    const OsDialogCanvas canvas = OsDialogBeginPaint(this, pixels, width, height, m_font);
    // Shared by the texts below, so each must be drawn before the next one is written.
    char text[MESSAGE_BYTES];
    OsDialogLabel(text, sizeof(text), InStrGet(1));
    OsDialogDrawText(canvas, ControlRect(IN_ID_LOCATION_LABEL), text, OS_DIALOG_BLACK);
    OsDialogLabel(text, sizeof(text), InStrGet(2));
    OsDialogDrawText(canvas, ControlRect(IN_ID_LIST_LABEL), text, OS_DIALOG_BLACK);
    m_edit.Utf8(text, sizeof(text));
    OsDialogDrawEdit(canvas, ControlRect(IN_ID_PATH), text, false, true, m_focus == IN_ID_PATH);
    OsDialogDrawButton(canvas, ControlRect(IN_ID_OK), InStrGet(6), true, m_focus == IN_ID_OK);
    OsDialogDrawButton(canvas, ControlRect(IN_ID_CANCEL), InStrGet(7), false, m_focus == IN_ID_CANCEL);

    const OsWindowRect tree = ControlRect(IN_ID_TREE);
    OsDialogFill(canvas, tree, OS_DIALOG_WHITE);
    OsDialogFrame(canvas, tree, m_focus == IN_ID_TREE ? OS_DIALOG_BLACK : OS_DIALOG_SHADOW, 1);
    const unsigned visible = VisibleRows();
    for (unsigned row = m_scroll; row < m_rows.Count() && row < m_scroll + visible; ++row) {
        const Node& node = m_nodes[m_rows[row]];
        const OsWindowRect rect = RowRect(row);
        const int left = rect.left + 2 + (int)node.depth * INDENT;
        if (node.hasChildren) {
            const int top = rect.top + (ROW_HEIGHT - EXPANDER) / 2;
            const OsWindowRect box{left, top, left + EXPANDER, top + EXPANDER};
            OsDialogFrame(canvas, box, OS_DIALOG_SHADOW, 1);
            // The bar across the middle of the box makes a minus; the upright below, drawn only
            // for a closed folder, turns it into a plus.
            OsDialogFill(canvas, OsWindowRect{left + 2, top + 4, left + EXPANDER - 2, top + 5},
                         OS_DIALOG_BLACK);
            if (!node.expanded)
                OsDialogFill(canvas, OsWindowRect{left + 4, top + 2, left + 5, top + EXPANDER - 2},
                             OS_DIALOG_BLACK);
        }
        // Starts past the button's place even when there is none, so names at one depth line up.
        const OsWindowRect label{left + EXPANDER + 4, rect.top, rect.right, rect.bottom};
        const bool selected = row == m_selected;
        if (selected) OsDialogFill(canvas, label, OS_DIALOG_HIGHLIGHT);
        OsWindowDrawText(this, m_font, selected ? OS_DIALOG_WHITE : OS_DIALOG_BLACK, label,
                         OS_WINDOW_TEXT_VCENTER, node.name, nullptr);
    }
}
