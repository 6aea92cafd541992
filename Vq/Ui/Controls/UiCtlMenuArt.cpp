// UiCtlMenuArt.cpp: the icon menus' shared image lists, made at class registration and closed with it.
#include "Vq/Ui/Controls/UiCtlMenuArt.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Vq/Ui/UiArt.h"

namespace {

// Fills and empties a record owned by the caller, whose three handles must be released before the
// same record can be filled again.
constexpr unsigned UI_MENU_ART_LIST_FLAGS = 18;
constexpr unsigned UI_MENU_ART_HIGHLIGHT_FORMAT = 21;
constexpr uint32_t UI_MENU_ART_HIGHLIGHT_OPERATION = 14, UI_MENU_ART_HIGHLIGHT_FLAGS = 0x100000;

// Serves the backgrounds and icons, which differ only in their descriptions; the highlight has
// fixed sizes and flags and is made directly.
HFrameImageList MenuArtList(const UiCtlMenuArtList& list) {
    return FrameImageListCreate(list.format, list.operation, UI_MENU_ART_LIST_FLAGS, list.image, list.page,
                                UiArtPath(list.artFile).text, list.count);
}

} // namespace

void UiCtlMenuArtCreate(UiCtlMenuArt* art, const UiCtlMenuArtList& background, const UiCtlMenuArtList& icons,
                        uint32_t highlightFile) {
    // All three checks come before the first assignment, since overwriting a live handle would
    // lose it and leave its list open.
    if (art->background) ASSERT_TEXT("!sm_backgroundImageList");
    if (art->icons) ASSERT_TEXT("!sm_iconImageList");
    if (art->highlight) ASSERT_TEXT("!sm_highlightImageList");
    art->background = MenuArtList(background);
    art->icons = MenuArtList(icons);
    art->highlight = FrameImageListCreate(UI_MENU_ART_HIGHLIGHT_FORMAT, UI_MENU_ART_HIGHLIGHT_OPERATION,
                                          UI_MENU_ART_HIGHLIGHT_FLAGS, {32, 32}, {32, 32},
                                          UiArtPath(highlightFile).text, 1);
}

void UiCtlMenuArtRelease(UiCtlMenuArt* art) {
    if (!art->background) ASSERT_TEXT("sm_backgroundImageList");
    if (!art->icons) ASSERT_TEXT("sm_iconImageList");
    if (!art->highlight) ASSERT_TEXT("sm_highlightImageList");
    // The handles are closed while the record still holds them; emptying it afterwards lets
    // UiCtlMenuArtCreate's checks pass again.
    HandleClose(art->background);
    HandleClose(art->icons);
    HandleClose(art->highlight);
    *art = {};
}
