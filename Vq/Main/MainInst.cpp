// MainInst.cpp: the install-location check: run this copy, hand over to the installed copy, or install.
#include "Vq/Main/MainLocal.h"

#include "Base/Os/Win32/Install/In.h"
#include "Base/Os/Win32/OsPatch.h"
#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Vq/Download/Download.h"
#include "Vq/Param/Param.h"

namespace {

uint32_t s_installed;

bool ProgramFolderHas(const wchar* ext) {
    wchar dir[MAX_PATH], path[MAX_PATH];
    PathGetProgramDir(dir, arrsize(dir));
    PathCombine(path, dir, ProductShortName(), arrsize(path));
    PathSetExtension(path, path, ext, arrsize(path));
    return PathIsFile(path);
}

uint32_t Installed() {
    s_installed = 1;
    return 1;
}

} // namespace

uint32_t MainInstIsInstalled() {
    return s_installed;
}

uint32_t MainInstCheck(uint32_t arg) {
    wchar registered[MAX_PATH];
    if (!InGetPath(arrsize(registered), registered) || !registered[0]) return 1;
    if (ProgramFolderHas(u".snapshot")) return Installed();
    const uint32_t uninstall = ParamGetFlag(PARAM_UNINSTALL);
    wchar program[MAX_PATH];
    if (!PathGetExeName(program, arrsize(program))) return 1;
    // Why the name: programs carry no extension here, so a program file other than the product's own
    // (a patch copy, a renamed tool) is what never shows the installer.
    if (StrCmpI(PathFindFileName(program), ProductShortName())) return 1;
    if (!uninstall) {
        if (!StrCmpI(program, registered)) return Installed();
        if (ProgramFolderHas(u".dat")) return Installed();
    }
    if (!InCheckAdmin()) return 0;
    const uint32_t inst = DownloadInstallDialog(registered, uninstall, arg);
    switch (inst) {
    case 0:
        if (!PathIsFile(registered)) return 1;
        OsPatchWriteAndRun(nullptr, 0, registered, arg != 0);
        return 0;
    case 1:
        s_installed = 0;
        return 1;
    case 2:
        InUninstall();
        return 0;
    case 3:
        return 0;
    default:
        ASSERT_NO_CASE(inst);
    }
}
