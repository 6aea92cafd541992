// ConstData.cpp: the embedded texts, the protected-string bits and the manifests.
#include "Vq/Const/Const.h"

#include "Base/Rtl/Assert.h"

namespace {

// The default (English) texts. Why English only: the translated texts arrive with the content tools;
// every language falls back to these until then.
const wchar* const s_defaultTexts[CONST_TXT_EMB_COUNT] = {
    // The downloader's, archive, disc and error windows.
    u"Tarnholm is currently installed at this location:",
    u"What would you like to do?",
    u"Internet Cafe Setup",
    u"> Run Tarnholm from its current location",
    u"> Reinstall Tarnholm to its current location",
    u"> Uninstall Tarnholm",
    u"> Patch Tarnholm",
    u"Repairing data archive...",
    (u"Unable To Connect\n\nTarnholm is unable to connect to the Corvane network. Please verify that your "
     u"Internet connection is working, or try again in a few minutes."),
    (u"Unable To Install\n\nThe installer could not write Tarnholm to the specified directory. Please check "
     u"that "
     u"you have administrative access, that you have permission to install programs in the specified "
     u"directory, and that there is sufficient space available on the drive."),
    (u"Unable To Open Archive File\n\nTarnholm is unable to access its archive file %s. Please verify that "
     u"this "
     u"file is accessible and writeable, and that no other program is currently using it."),
    (u"Already Running\n\nTarnholm is unable to start because another copy is already running on this "
     u"computer, "
     u"or because the application has insufficient rights to successfully detect whether another copy is "
     u"already running on this computer."),
    u"Change...",
    u"OK",
    u"Connecting to Corvane",
    u"Connecting to Corvane...",
    u"Downloading...",
    u"Downloading %u.%uMB (%uKB/sec)",
    u"Downloading %uKB (%uKB/sec)",
    u"Decompressing",
    u"Loading",
    u"Download failed!",
    u"%u file remaining",
    u"%u files remaining",
    u"Installing data archive...",
    u"Please insert disc %u.",
    u"Disable virus scanner if you experience installation issues.",
    // The installer's.
    u"Tarnholm",
    u"Install location:",
    u"Folders:",
    u"Choose the folder to install Tarnholm in.",
    u"The folder name is not valid.",
    u"The folder cannot be created.",
    u"OK",
    u"Cancel",
    u"Tarnholm",
    u"Tarnholm web site",
    u"Tarnholm support",
    u"about:blank",
    u"about:blank",
    u"There is not enough disk space: %u MB are needed and %u MB are available.",
    u"Tarnholm was uninstalled.",
    // The crash dialog's.
    u"Send report",
    u"Don't send",
    u"Tarnholm has stopped working because of an error.",
    u"You can send a report of the error to help fix it. The report holds no personal data.",
    u"What were you doing when the error happened?",
    u"Include my e-mail address",
    u"The report was sent. Thank you.",
    u"The report could not be sent.",
    u"Sending... press Cancel to stop.",
    u"Details",
    // The alert's.
    u"Tarnholm",
    u"Yes",
    u"No",
    u"OK",
    u"Do you want to continue?",
    u"Your video card may not meet the minimum system requirements of Tarnholm. Please make sure that it "
    u"does before you continue.\n\nClick the URL below to open a web page with more information.",
    u"Tarnholm has encountered an unrecoverable graphics driver error and must terminate.\n\nClicking on the "
    u"URL below will open a web page with more information.",
    u"Unable to initialize 3D output. Please verify that you have installed DirectX 9 and an updated video "
    u"driver.\n\nClick the URL below to open a web page with more information.",
    u"Unable to revert to previous video settings. Please verify that you have installed DirectX 9 and an "
    u"updated video driver.\n\nClick the URL below to open a web page with more information.",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
};

// The manifests as runs of consecutive base ids. Placeholders with the manifests' sizes until the content
// tools write the real lists.
struct ManifestRun {
    // A run covers the ids first to first + count - 1, so a count of 110 from 0x30000 ends at
    // 0x3006D.
    uint32_t first, count;
};
// The position in this list is the manifest number that ConstManifestGet takes. The runs do not
// overlap: the first ends at 0x1134D and the second at 0x2160A, each below the next run's base.
constexpr ManifestRun s_runs[3] = {{0x10000, 4942}, {0x20000, 5643}, {0x30000, 110}};

// One expanded manifest. The ids array comes from Build and is never deleted, so a pointer handed
// out by ConstManifestGet stays usable until the program ends.
struct Manifest {
    uint32_t* ids;
    unsigned count;
};

// Expands one run into an explicit id list, so that callers get a plain array and need not know
// about runs. The manifest number is not checked here; the calls in ConstManifestGet pass the
// constants 0, 1 and 2.
Manifest Build(unsigned manifest) {
    const ManifestRun& run = s_runs[manifest];
    uint32_t* ids = new uint32_t[run.count];
    // The ids ascend by one without gaps: manifest 0 starts 0x10000, 0x10001, 0x10002.
    for (uint32_t i = 0; i < run.count; ++i) ids[i] = run.first + i;
    return Manifest{ids, run.count};
}

} // namespace

// Looks the text up by position alone, so the entries of s_defaultTexts must keep their order. A
// list shorter than CONST_TXT_EMB_COUNT still compiles and leaves null pointers at its end; a
// longer one does not compile. Texts with %u or %s come back unformatted, and the caller must
// supply matching arguments.
const wchar* ConstTxtEmbGetText(unsigned index) {
    if (index >= CONST_TXT_EMB_COUNT) ASSERT_TEXT("index < arrsize(s_txtEmb)");
    return s_defaultTexts[index];
}

const uint8_t* ConstSecureStrings() {
    // The size rounds up to whole bytes: 8 bits take one byte, 9 bits take two. The empty
    // initialiser clears every bit.
    static const uint8_t s_bits[(CONST_SECURE_STRING_BITS + 7) / 8] = {};
    return s_bits;
}

// The returned array is shared by all callers and still belongs to this module, so a caller must
// not delete it. count may be null when only the ids are wanted.
const uint32_t* ConstManifestGet(unsigned manifest, unsigned* count) {
    if (manifest >= 3) ASSERT_TEXT("No valid case for switch variable 'manifest'");
    // All three manifests are built together on the first call, whichever one is asked for, and
    // the language runs this initialiser once even if threads race to it. Later calls only index
    // the array.
    static const Manifest s_manifests[3] = {Build(0), Build(1), Build(2)};
    if (count) *count = s_manifests[manifest].count;
    return s_manifests[manifest].ids;
}

uint32_t ConstProgramFileId() {
    return 387425;
}
