// CtlInstance.h: binds a control's object to its frame class through the class instance word: the object is
// made at FRAME_MSG_CREATE, found again on every later message and deleted at FRAME_MSG_DESTROY, so a class
// procedure only dispatches to it.
#pragma once

#include "Engine/Controls/CtlLayout.h"
#include "Engine/Frame/Frame.h"

#include "Base/Rtl/Assert.h"

class CtlInstance {
public:
    virtual ~CtlInstance() = default;
    // Called once with the object's layout right after creation, so a class can describe its children.
    virtual void BuildLayout(Ui::CLayout* layout) { (void)layout; }

    // The object of T in the class instance word; a missing word or object is a programming error.
    template <class T> static T* Get(const FrameMsgHdr* hdr) {
        if (!hdr->param) ASSERT_TEXT("hdr.param");
        if (!*hdr->param) ASSERT_TEXT("*hdr.param");
        return (T*)*hdr->param;
    }
    // At FRAME_MSG_CREATE: a new T for the frame, stored in the instance word (which must be empty).
    template <class T> static T* Create(const FrameMsgHdr* hdr) {
        if (!hdr->param) ASSERT_TEXT("hdr.param");
        if (*hdr->param) ASSERT_TEXT("!*hdr.param");
        T* object = new T(hdr->frameId);
        *hdr->param = (uintptr_t)object;
        if (Get<T>(hdr) != object) ASSERT_TEXT("Ptr(hdr) == ptr");
        return object;
    }
    // At FRAME_MSG_DESTROY: deletes the object and clears the instance word.
    template <class T> static void Destroy(const FrameMsgHdr* hdr) {
        delete Get<T>(hdr);
        *hdr->param = 0;
    }
};
