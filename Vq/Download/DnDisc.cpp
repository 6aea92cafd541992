// DnDisc.cpp: installing the archive's pieces from a series of installation discs, with the installing
// window, the prompt for the next disc and the copy's progress.
#include "Vq/Download/Download.h"
#include "Vq/Download/DnDialog.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsWindow.h"
#include "Base/Rtl/Exe/ExeFile.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/Profile.h"
#include "Engine/Event/Event.h"
#include "Platform/Clock/PlatClock.h"
#include "Vq/Const/Const.h"

namespace {

// Copies the piece archives of a numbered disc series into the downloader's archive, one disc
// after another. For each disc DnArchiveInstallFromDisc reads the description file, prompts until
// the expected disc is found, opens its piece and copies the streams while CopyProgress updates
// the window. One InstallDialog carries the shared state: events set the flags a prompt waits on,
// and the sizes stored before a copy feed the percentage.
constexpr uint32_t PROMPT_OK_ID = 1;
constexpr uint32_t PERCENT_ID = 2;
constexpr unsigned TEXT_PROMPT_OK = 13;
constexpr unsigned TEXT_INSTALLING = 24;
constexpr unsigned TEXT_INSERT_DISC = 25;
constexpr unsigned TEXT_VIRUS_SCANNER = 26;
constexpr uint32_t UPDATE_MS = 500;
constexpr uint32_t TEXT_COLOUR = 0xFFE0E0E0;
constexpr uint32_t DARK = 0xFF464646;

std::string Utf8Text(unsigned index) {
    char text[512];
    StrToUtf8(text, ConstTxtEmbGetText(index), sizeof(text));
    return text;
}

// The two flags latch: once OK or a device arrival sets one, it stays set until DefaultPrompt
// clears both. The sizes start at 1 so that CopyProgress has a nonzero divisor from the start.
class InstallDialog : public DnDialog {
public:
    InstallDialog() : DnDialog(DN_TITLE, 512, 360, true) {}
    void OnCommand(uint32_t id) override { m_ok = m_ok || id == PROMPT_OK_ID; }
    void OnDeviceArrival() override { m_arrived = true; }
    bool m_ok = false;
    bool m_arrived = false;
    uint32_t m_lastUpdate = 0;
    uint64_t m_byteStart = 0;
    uint32_t m_discBytes = 1;
    uint32_t m_seriesBytes = 1;
};

// Has to run before a copy, because CopyProgress writes to PERCENT_ID and SetControlData treats an
// unknown id as fatal. The background goes in first since controls are drawn in the order they
// were added.
void ShowInstalling(InstallDialog* dialog) {
    DnAddBackground(dialog, {0, 0, 512, 360});
    DnAddHeader(dialog);
    dialog->AddControls({new DnText(0, {28, 234, 484, 254}, TEXT_COLOUR, DN_TEXT_BOLD, Utf8Text(TEXT_INSTALLING).c_str()),
                         new DnPercentBar(PERCENT_ID, {28, 254, 484, 278}, DARK, TEXT_COLOUR),
                         new DnText(0, {56, 310, 484, 350}, TEXT_COLOUR, DN_TEXT_BOLD | DN_TEXT_WRAP,
                                    Utf8Text(TEXT_VIRUS_SCANNER).c_str())});
}

// True means look at the drive again, not that the right disc is in: OK and a device arrival both
// end the wait, and the caller then repeats its own check. False means a quit request or a window
// that is gone.
bool DefaultPrompt(InstallDialog* dialog, unsigned disc) {
    wchar format[256], message[256];
    StrCopy(format, ConstTxtEmbGetText(TEXT_INSERT_DISC), arrsize(format));
    StrPrintf(message, arrsize(message), format, disc);
    char text[768];
    StrToUtf8(text, message, sizeof(text));
    dialog->ClearControls();
    DnAddBackground(dialog, {0, 230, 512, 360});
    dialog->AddControls({new DnText(0, {28, 250, 484, 300}, TEXT_COLOUR, DN_TEXT_SIZE2 | DN_TEXT_WRAP, text),
                         new DnButton(PROMPT_OK_ID, {350, 308, 484, 332}, DARK, TEXT_COLOUR, DN_STATE_DEFAULT,
                                      Utf8Text(TEXT_PROMPT_OK).c_str())});
    bool gone = false;
    while (!dialog->m_ok && !dialog->m_arrived) {
        // Why: a quit request cancels the prompt as a closed window does.
        if (EventQuitRequested() || !OsWindowPump(false)) {
            gone = true;
            break;
        }
        PlatClockSleep(10);
    }
    // Cleared so that the next prompt waits for a new answer; the installing controls come back
    // even after a cancel.
    dialog->m_ok = dialog->m_arrived = false;
    dialog->ClearControls();
    ShowInstalling(dialog);
    return !gone;
}

bool (*s_prompt)(unsigned disc); // test seam; null: the dialog's prompt

bool Prompt(InstallDialog* dialog, unsigned disc) {
    return s_prompt ? s_prompt(disc) : DefaultPrompt(dialog, disc);
}

// Maps the disc's progress onto the whole series. In a series of 800 bytes, a disc of 400 that
// starts at byte 400 and is half copied gives 0.5 * 400 / 800 + 400 / 800 = 0.75, shown as 75. The
// signed time difference keeps the interval right when the millisecond counter wraps.
unsigned CopyProgress(void* param, uint64_t done, uint64_t total) {
    InstallDialog* dialog = (InstallDialog*)param;
    const uint32_t now = ExeGetMs();
    if ((int32_t)(now - dialog->m_lastUpdate) > (int32_t)UPDATE_MS && total) {
        const float series = (float)dialog->m_seriesBytes;
        float percent = ((float)done / (float)total * (float)dialog->m_discBytes / series +
                         (float)dialog->m_byteStart / series) * 100.0f;
        const uint32_t value = percent >= 100.0f ? 100u : (uint32_t)percent;
        dialog->SetControlData(PERCENT_ID, &value, sizeof(value));
        dialog->m_lastUpdate = now;
        OsWindowRedraw(dialog);
    }
    OsWindowPump(false);
    return 1; // Why: a window that is gone (or was never made without a display) stops nothing here
}

struct SeriesDescription {
    uint32_t discBytes, seriesBytes, disc, discs, chapter;
};

// The fields are filled in even when loading fails, so the caller uses them only after a true
// answer.
bool ReadDescription(const wchar* iniPath, SeriesDescription* out) {
    HProfile profile = ProfileCreate();
    const bool loaded = ProfileLoad(profile, iniPath) != 0;
    out->discBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 0);
    out->seriesBytes = ProfileGetUnsigned(profile, u"CDROM", u"Bytes", 1, 1);
    out->disc = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 0);
    out->discs = ProfileGetUnsigned(profile, u"CDROM", u"Disc", 1, 1);
    out->chapter = ProfileGetUnsigned(profile, u"CDROM", u"Chapter", 0, 0);
    HandleClose(profile);
    return loaded;
}

} // namespace

// Returns 0 after a cancel or a refused size and 1 otherwise, which includes finding no disc path
// at all. The chapter is recorded only once the last disc is done.
uint32_t DnArchiveInstallFromDisc() {
    wchar source[MAX_PATH];
    InGetCdPath(source, MAX_PATH);
    if (!source[0]) return 1;
    wchar iniPath[MAX_PATH];
    PathCombine(iniPath, source, u"..\\CDROM.ini", arrsize(iniPath));
    InstallDialog dialog;
    // Set back a whole interval so that a report coming a millisecond or more later already
    // updates the bar.
    dialog.m_lastUpdate = ExeGetMs() - UPDATE_MS;
    ShowInstalling(&dialog);
    CExeArchive* content = ExeFileAsArchive(ArchiveGetManager((HHandle)DnArchiveGetInterface()));
    uint32_t seriesBytes = 0, discs = 0, chapter = 0;
    bool chapterTaken = false, canceled = false;
    uint64_t byteStart = 0;
    for (unsigned disc = 1; !canceled; ++disc) {
        SeriesDescription description = {};
        for (;;) {
            if (!ReadDescription(iniPath, &description)) {
                if (!Prompt(&dialog, disc)) canceled = true;
                if (canceled) break;
                continue;
            }
            // Size, disc count and chapter are each taken from the first description with a
            // nonzero value and then stay fixed, so a disc of another chapter leads to a new
            // prompt.
            if (!seriesBytes) seriesBytes = description.seriesBytes;
            if (!discs) discs = description.discs;
            if (!chapterTaken && description.chapter) {
                chapter = description.chapter;
                chapterTaken = true;
            }
            if (description.disc == disc && description.chapter == chapter) break;
            if (!Prompt(&dialog, disc)) {
                canceled = true;
                break;
            }
        }
        if (canceled) break;
        wchar name[32], path[MAX_PATH];
        if (disc > 1)
            StrPrintf(name, arrsize(name), u"%s%u.dat", ProductShortName(), disc);
        else
            StrPrintf(name, arrsize(name), u"%s.dat", ProductShortName());
        PathCombine(path, source, name, arrsize(path));
        HArchive piece = nullptr;
        while (!(piece = ArchiveOpen(path, FILE_OPEN_READ, nullptr, nullptr)))
            if (!Prompt(&dialog, disc)) {
                canceled = true;
                break;
            }
        if (canceled) break;
        // A series size of 0 is refused here too, since 0 >= 0, which keeps CopyProgress from
        // dividing by zero.
        if (byteStart >= seriesBytes) {
            // Why: the sizes come from the disc's description; one that cannot hold this disc is refused.
            LogMsg(LOG_ERROR, "DnArchiveInstallFromDisc: disc %u starts at byte %llu of a %u-byte series",
                   disc, (unsigned long long)byteStart, seriesBytes);
            HandleClose(piece);
            canceled = true;
            break;
        }
        dialog.m_byteStart = byteStart;
        dialog.m_discBytes = description.discBytes;
        dialog.m_seriesBytes = seriesBytes;
        CExeArchive* pieceArchive = ExeFileAsArchive(ArchiveGetManager((HHandle)piece));
        TArray<ArchiveStreamRecord> records;
        ExeFileArchiveListStreams(pieceArchive, &records);
        ExeFileArchiveCopy(pieceArchive, content, &records, CopyProgress, &dialog, &canceled);
        HandleClose(piece);
        if (canceled || disc >= discs) break;
        byteStart += description.discBytes;
    }
    if (!canceled) InSetChapter(chapter);
    return canceled ? 0 : 1;
}

void DnDiscTestSetPrompt(bool (*prompt)(unsigned disc)) {
    s_prompt = prompt;
}
