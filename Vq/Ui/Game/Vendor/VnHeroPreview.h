// VnHeroPreview.h: the hero preview panel (`VnHeroPreviewProc`) of the hero unlock list: the hero's model in
// a doll, its name, its profession and a scrolled description; empty until told which hero to show. The game
// thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

enum : unsigned {
    VN_HERO_PREVIEW_MSG_CLEAR = 85, // every child hidden
    VN_HERO_PREVIEW_MSG_SHOW = 86,  // msg: const VnHeroRecord*
};
enum : uint32_t {
    VN_HERO_PREVIEW_CHILD_DOLL = 0,
    VN_HERO_PREVIEW_CHILD_NAME = 1,
    VN_HERO_PREVIEW_CHILD_PROFESSION = 2,
    VN_HERO_PREVIEW_CHILD_DESCRIPTION = 3,
};
constexpr float VN_HERO_PREVIEW_MAX_HEIGHT = 150;

// The hero as the preview takes it; the two composite words go to the composite module as they are.
struct VnHeroRecord {
    uint32_t heroId, profession, compositeA, compositeB;
};

int32_t VnHeroPreviewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
