// CrDoll.cpp: the creation screen's doll pane, which puts the look and the preview items on the pregame
// scene's character once each item's model files are in the archive, and its download strip, whose icons of
// the waiting equipment slots slide into place.
#include "Vq/Ui/Game/CharCreate/CrDoll.h"

#include "Vq/Ui/Game/CharCreate/CrContext.h"

#include "Vq/Composite/CpsApi.h"
#include "Vq/Download/Download.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"

#include <unordered_map>
#include <vector>

namespace {

constexpr unsigned CR_DOLL_STEP_BODY = 4;      // weapons and the head item are shown on this step only
constexpr uint32_t CR_EQUIP_WEAPON_SLOTS = 2;  // equipment slots 0 and 1
constexpr uint32_t CR_EQUIP_HEAD = 4;
// One past the last chapter index (0..2) and the last sex (0..1). No real look matches them, so
// the first look change after creation takes the full path in OnLookChanged.
constexpr unsigned CR_DOLL_NONE_CHAPTER = 3, CR_DOLL_NONE_SEX = 2;
constexpr const wchar* CR_DOLL_FORM = u"CharCreate-Doll";
constexpr GrImageDims CR_DOWNLOAD_IMAGE_DIMS = {32, 32};
constexpr GrImageDims CR_DOWNLOAD_ART_DIMS = {128, 64};
// The 128x64 art holds 32x32 cells: 4 across times 2 down gives 8 images.
constexpr unsigned CR_DOWNLOAD_ART_IMAGES = 8;
constexpr float CR_DOWNLOAD_STRIP_HEIGHT = 32.0f;

bool CrDollItemValid(uint32_t item) {
    return ItemCliValidate(item) != 0;
}

// Adds nothing for an invalid item or one without a file id. CrDollFilesReady then has no file to
// wait for and answers true, which lets the item reach the validity check and log in ApplyItem.
void CrDollItemFiles(uint32_t item, TArray<uint32_t>* files) {
    if (!ItemCliValidate(item)) return;
    const ItemCliData* data = ItemCliGetData(item);
    if (!data || !data->fileId) return;
    // A composite item's file id names a manifest, which is expanded into its files. For other
    // items the id is itself the one file to wait for.
    if (data->flags & ITEM_FLAG_COMPOSITE)
        CpsGetManifestFiles(1, &data->fileId, files);
    else
        files->Add(data->fileId);
}

CrDollCalls CrDollDefaultCalls() {
    CrDollCalls calls = {};
    calls.itemValid = CrDollItemValid;
    calls.itemFiles = CrDollItemFiles;
    calls.fileInArchive = [](uint32_t fileId) { return ArchiveHasDefault() && FileExists(nullptr, fileId, 0); };
    calls.queueFile = [](uint32_t fileId) { DownloadQueueFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY); };
    calls.openFile = [](uint32_t fileId) { return FileOpenId(fileId, FILE_OPEN_READ, nullptr); };
    calls.fileReady = [](HFile file) { return FileIsReady(file); };
    calls.closeFile = [](HFile file) { HandleClose(file); };
    calls.updatePending = CpsUpdatePending;
    calls.setTextureModifyLimit = GrTextureSetModifyLimit;
    return calls;
}
// The code below reaches files, textures and item data through this table, so a test can replace
// them in one place.
CrDollCalls s_dollCalls = CrDollDefaultCalls();

// Files asked of the downloader, shared by every doll of the process.
struct CrRequestedFile {
    // Open only while the file is being polled: null before the first successful open and again
    // once ready. The record owns the handle.
    HFile file = nullptr;
    // Never goes back to false; a ready file is not looked at again until all records are dropped.
    bool ready = false;
};
// Created by the first CrDollFilesReady that gets past the play check, and freed when the doll
// class is unregistered. Null means no file has been looked at.
std::unordered_map<uint32_t, CrRequestedFile>* s_requested = nullptr;

void CrDollForgetFiles() {
    if (!s_requested) return;
    // Only files still being polled have a handle here; a file that became ready had its handle
    // closed at that moment.
    for (auto& entry : *s_requested)
        if (entry.second.file) s_dollCalls.closeFile(entry.second.file);
    delete s_requested;
    s_requested = nullptr;
}

// The screen's answer to whether it waits for the new character's play transaction.
bool CrDollWaitingForPlay() {
    // The broadcast carries the address of this local and a listener writes its answer through it.
    // If nobody answers it stays 0, which means not waiting.
    uint32_t waiting = 0;
    FrameBroadcastMsg(UI_MSG_GAME_CLOSE_QUERY, (uintptr_t)&waiting, nullptr);
    return waiting != 0;
}

// Every model file of item is in the archive; the ones never asked for are queued now (each file once).
bool CrDollFilesReady(uint32_t item) {
    // Answers false before any file is recorded or queued, so no download starts during the wait,
    // even for an item whose files are all there.
    if (CrDollWaitingForPlay()) return false;
    TArray<uint32_t> files;
    s_dollCalls.itemFiles(item, &files);
    if (!s_requested) s_requested = new std::unordered_map<uint32_t, CrRequestedFile>();
    // Example: file A is in the archive and B is not. The first call records A as ready, queues B
    // and returns false. Later calls skip A, open B and poll it; once B is ready its handle is
    // closed and the call returns true.
    bool ready = true;
    // Why no early exit: every missing file is queued at the first look, not one per frame.
    for (unsigned i = 0; i < files.Count(); ++i) {
        const uint32_t fileId = files[i];
        auto found = s_requested->find(fileId);
        if (found == s_requested->end()) {
            // Why the archive is asked first: an item whose files are there goes on at once, with no icon.
            const bool resident = s_dollCalls.fileInArchive(fileId);
            if (!resident) s_dollCalls.queueFile(fileId);
            (*s_requested)[fileId] = CrRequestedFile{nullptr, resident};
            ready = ready && resident;
            continue;
        }
        CrRequestedFile& record = found->second;
        if (record.ready) continue;
        // A failed open leaves the handle null, so it is tried again at the next call. Once open,
        // the same handle is polled instead of opening the file each frame.
        if (!record.file) record.file = s_dollCalls.openFile(fileId);
        if (record.file && s_dollCalls.fileReady(record.file)) {
            record.ready = true;
            s_dollCalls.closeFile(record.file);
            record.file = nullptr;
            continue;
        }
        ready = false;
    }
    return ready;
}

// ---- Download strip ---------------------------------------------------------------------------------------

HFrameImageList s_downloadImages = nullptr;

// x moves from start to target as progress goes from 0 to 1. The icon's child frame has the code
// equipSlot + 1.
struct CrDownloadIcon {
    float start, target, progress, x;
    uint32_t equipSlot;
};

// Shows one icon for each equipment slot the doll waits for, with a text that is visible only
// while there are icons. The doll drives it with the add and remove messages; Relayout sets new
// targets and OnPrepare moves the icons towards them frame by frame.
class CrDownload : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t text = FrameCreate(frameId, 0, CR_DOWNLOAD_CHILD_TEXT, CtlTextProc,
                                          (uintptr_t)TextGet(CR_DOWNLOAD_TEXT), nullptr);
        // Starts invisible: the first icon fades the text in and the last one to leave fades it
        // out.
        FrameSetOpacity(text, 0);
        FrameSetMouseMask(text, 0, ~0u);
        FrameSubscribeMsg(frameId, FRAME_MSG_PREPARE);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case CR_DOWNLOAD_MSG_ADD: AddIcon((uint32_t)msg); return true;
        case CR_DOWNLOAD_MSG_REMOVE: RemoveIcon((uint32_t)msg); return true;
        default: return false;
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (!layout) return;
        m_height = layout->height;
        const uint32_t text = Child(CR_DOWNLOAD_CHILD_TEXT);
        MathVec2 size;
        FrameGetPreferredSize(&size, text);
        // Centres the text vertically: a height of 32 and a text 12 high give y = 10.
        FrameSetRect(text, {0, (m_height - size.y) * 0.5f}, size);
        for (const CrDownloadIcon& icon : m_icons) Place(icon);
    }

    void OnPrepare(uintptr_t record) override {
        // The record points to the elapsed seconds, and a null record counts as no time passed.
        const float seconds = record ? *(const float*)record : 0.0f;
        for (CrDownloadIcon& icon : m_icons) {
            if (icon.progress >= 1.0f) continue;
            // Progress grows by seconds, so a slide lasts one second. From 100 to 68, a quarter of
            // a second gives x = 92.
            icon.progress = icon.progress + seconds < 1.0f ? icon.progress + seconds : 1.0f;
            // The last step takes the target itself, so rounding leaves no offset.
            icon.x = icon.progress < 1.0f ? icon.start + (icon.target - icon.start) * icon.progress : icon.target;
            Place(icon);
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void Place(const CrDownloadIcon& icon) {
        FrameMove(Child(icon.equipSlot + 1), {icon.x, (m_height - CR_DOWNLOAD_ICON_SIZE) * 0.5f});
    }

    void AddIcon(uint32_t equipSlot) {
        const int32_t image = CrDownloadImageOf(equipSlot);
        // Slots without an image, such as the weapon slots 0 and 1, get no icon.
        if (image < 0) return;
        // A slot can be reported again while it still waits, since UpdateSlot sends the add
        // message each time it finds files missing.
        for (const CrDownloadIcon& icon : m_icons)
            if (icon.equipSlot == equipSlot) return;
        // Must be tested before the new icon goes into the list, as an empty list is what tells
        // that the text is hidden.
        if (m_icons.empty())
            FrameFadeOpacity(Child(CR_DOWNLOAD_CHILD_TEXT), 0, 1, CR_DOWNLOAD_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        // Why: the slot's last icon may still be fading out under the same child code.
        if (const uint32_t old = Child(equipSlot + 1)) FrameDestroy(old);
        m_icons.push_back({0, 0, 1, 0, equipSlot});
        const CtlImageListDesc desc = {s_downloadImages, image};
        const uint32_t child = FrameCreate(frameId, 0, equipSlot + 1, CtlImageListProc,
                                           s_downloadImages ? (uintptr_t)&desc : 0, nullptr);
        FrameSetMouseMask(child, 0, ~0u);
        FrameSetRect(child, {0, 0}, {CR_DOWNLOAD_ICON_SIZE, CR_DOWNLOAD_ICON_SIZE});
        FrameFadeOpacity(child, 0, 1, CR_DOWNLOAD_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        Relayout();
        CrDownloadIcon& added = m_icons.back();
        // Relayout gave the new icon a slide from x = 0. It is put straight on its target instead,
        // so it fades in at its place and does not cross the others.
        added.x = added.start = added.target;
        added.progress = 1;
        Place(added);
    }

    // A slot without an icon is ignored. ApplyItem relies on this, as it sends the remove message
    // for every item it gets, waited for or not.
    void RemoveIcon(uint32_t equipSlot) {
        for (size_t i = 0; i < m_icons.size(); ++i) {
            if (m_icons[i].equipSlot != equipSlot) continue;
            FrameFadeOpacity(Child(equipSlot + 1), 1, 0, CR_DOWNLOAD_FADE_SECONDS,
                             FRAME_FADE_FROM_SOURCE | FRAME_FADE_DESTROY);
            // The icon leaves the list at once while its frame is still fading out, so the
            // remaining icons close the gap during the fade.
            m_icons.erase(m_icons.begin() + (ptrdiff_t)i);
            Relayout();
            if (m_icons.empty())
                FrameFadeOpacity(Child(CR_DOWNLOAD_CHILD_TEXT), 1, 0, CR_DOWNLOAD_FADE_SECONDS,
                                 FRAME_FADE_FROM_SOURCE);
            return;
        }
    }

    // Icon i gets the target text width + gap + i * step. Each slide restarts from the icon's
    // current x, so one interrupted halfway goes on without a jump. With the first of three icons
    // removed, the other two each move one step left.
    void Relayout() {
        MathVec2 size;
        FrameGetPreferredSize(&size, Child(CR_DOWNLOAD_CHILD_TEXT));
        float x = size.x + CR_DOWNLOAD_TEXT_GAP;
        for (CrDownloadIcon& icon : m_icons) {
            icon.start = icon.x;
            icon.target = x;
            icon.progress = 0;
            x += CR_DOWNLOAD_ICON_STEP;
        }
    }

    // In order of arrival, which is also the order from left to right.
    std::vector<CrDownloadIcon> m_icons;
    float m_height = CR_DOWNLOAD_STRIP_HEIGHT;
};

// ---- Doll ------------------------------------------------------------------------------------------------

const unsigned s_dollSubscriptions[] = {
    CR_MSG_PROPERTY_CHANGED, CR_MSG_SEX_CHANGED, CR_MSG_SLOT_ITEM_CHANGED, CR_MSG_FLAGS_CHANGED,
    CR_MSG_STATE_CHANGED,    FRAME_MSG_PREPARE,
};

// Follows the context's broadcasts and passes look and items to the model frame. UpdateSlot either
// applies an item or marks its equipment slot in m_downloading and shows an icon; OnPrepare polls
// the marked slots until the files are there. ApplyItem decides what the current step lets the
// model show.
class CrDoll : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to a variable that holds the context pointer, hence the double step.
        // Without a context the other handlers do nothing.
        m_context = record ? (CrContext*)*(const uintptr_t*)record : nullptr;
        if (!m_context) {
            LogMsg(LOG_ERROR, "CrDoll::OnCreate: no creation context; the pane stays empty");
            return;
        }
        s_dollCalls.setTextureModifyLimit(0);
        m_limitLifted = true;
        // Must exist before UpdateAll, which may already send it icons.
        FrameCreate(frameId, 0, CR_DOLL_CHILD_DOWNLOAD, CrDownloadProc, 0, u"Download");
        for (unsigned msgId : s_dollSubscriptions) FrameSubscribeMsg(frameId, msgId);
        SendLook();
        // Must be set before UpdateAll, because ApplyItem reads it to decide on the head item.
        m_showHelm = m_context->TestFlags(CR_FLAG_SHOW_HELM) != 0;
        // Why no separate head-slot update here: UpdateAll below covers slot 0 as well.
        UpdateAll();
        FrameApplyForm(frameId, CR_DOLL_FORM);
    }

    void OnDestroy() override {
        // OnCreate returns early without a context and then never changed the limit, so it is put
        // back only if this pane changed it.
        if (m_limitLifted) s_dollCalls.setTextureModifyLimit(1);
    }

    void OnShow(uintptr_t record) override {
        if (m_context) SendModel(CR_MODEL_MSG_SHOWN, record ? 1 : 0);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        if (!layout || !m_context) return;
        // The strip along the pane's bottom edge.
        FrameSetRect(Child(CR_DOLL_CHILD_DOWNLOAD), {0, 0}, {layout->width, CR_DOWNLOAD_STRIP_HEIGHT});
    }

    void OnPrepare(uintptr_t) override {
        if (!m_context || CrDollWaitingForPlay()) return;
        for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
            const uint32_t equipSlot = CR_SLOT_EQUIP[slot];
            // The test for no equipment slot comes first. The shift binds tighter than the &, so
            // this reads the single bit of equipSlot.
            if (equipSlot == CR_NO_EQUIP_SLOT || !(m_downloading >> equipSlot & 1)) continue;
            const uint32_t item = m_context->GetSlotItem(slot);
            if (!item) {
                // Why: the item left the slot while its files were on the way; its icon would wait for ever.
                m_downloading &= ~(1u << equipSlot);
                FrameSendMsg(Child(CR_DOLL_CHILD_DOWNLOAD), CR_DOWNLOAD_MSG_REMOVE, equipSlot, nullptr);
                ApplyItem(equipSlot, 0);
            } else if (CrDollFilesReady(item)) {
                ApplyItem(equipSlot, item);
            }
        }
        // Why not the model clock as well: the pregame scene advances it every frame for all its characters.
        s_dollCalls.updatePending();
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (!m_context) return false;
        switch (hdr->msgId) {
        case CR_MSG_PROPERTY_CHANGED:
        case CR_MSG_SEX_CHANGED: OnLookChanged(); return true;
        case CR_MSG_SLOT_ITEM_CHANGED: UpdateSlot((unsigned)msg); return true;
        case CR_MSG_FLAGS_CHANGED: {
            const bool showHelm = m_context->TestFlags(CR_FLAG_SHOW_HELM) != 0;
            // The broadcast covers all creation flags, but only the helm flag changes what the
            // doll shows.
            if (showHelm != m_showHelm) {
                m_showHelm = showHelm;
                UpdateSlot(0);
            }
            return true;
        }
        // The step decides whether weapons and head item are visible, so every slot is applied
        // again.
        case CR_MSG_STATE_CHANGED: UpdateAll(); return true;
        default: return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void SendModel(unsigned msgId, uintptr_t msg) {
        if (const uint32_t model = m_context->GetModelFrame()) FrameSendMsg(model, msgId, msg, nullptr);
    }
    void SendLook() { SendModel(CR_MODEL_MSG_APPEARANCE, m_context->GetWord()); }

    void OnLookChanged() {
        const unsigned sex = m_context->GetSex(), profession = m_context->GetProfession();
        const unsigned chapter = m_context->GetChapterIndex();
        // The same character with another face, hair or height keeps its items and needs only the
        // new appearance word.
        if (sex == m_sex && profession == m_profession && chapter == m_chapter) return SendLook();
        m_sex = sex;
        m_profession = profession;
        m_chapter = chapter;
        // Why: the last character's items must not show on the new one while its own arrive.
        for (uint32_t equipSlot = 0; equipSlot < EQUIPMENT_SLOTS; ++equipSlot) {
            const uint32_t equipment[2] = {0, equipSlot};
            SendModel(CR_MODEL_MSG_EQUIPMENT, (uintptr_t)equipment);
        }
        SendLook();
        UpdateAll();
    }

    void UpdateAll() {
        for (unsigned slot = 0; slot < EQUIPMENT_SLOTS; ++slot) UpdateSlot(slot);
    }

    void UpdateSlot(unsigned slot) {
        // The slot number may come straight from a broadcast, hence the range check. A busy slot
        // keeps what it shows until a later update finds it free.
        if (slot >= EQUIPMENT_SLOTS || m_context->IsSlotBusy(slot)) return;
        const uint32_t equipSlot = CR_SLOT_EQUIP[slot];
        if (equipSlot == CR_NO_EQUIP_SLOT) return;
        const uint32_t item = m_context->GetSlotItem(slot);
        if (item && !CrDollFilesReady(item)) {
            // The model's slot is emptied, so the previous item does not stay on while the new one
            // downloads.
            ApplyItem(equipSlot, 0);
            m_downloading |= 1u << equipSlot;
            FrameSendMsg(Child(CR_DOLL_CHILD_DOWNLOAD), CR_DOWNLOAD_MSG_ADD, equipSlot, nullptr);
            return;
        }
        // Also taken for an empty slot. A download bit still set from an earlier item is then
        // cleared by OnPrepare at the next frame it runs.
        ApplyItem(equipSlot, item);
    }

    void ApplyItem(uint32_t equipSlot, uint32_t item) {
        // Done before the step rules below, so a weapon whose files arrive on another step still
        // ends its wait and loses its icon. The model gets 0 for now, and the next step change
        // applies the weapon.
        if (item) {
            m_downloading &= ~(1u << equipSlot);
            FrameSendMsg(Child(CR_DOLL_CHILD_DOWNLOAD), CR_DOWNLOAD_MSG_REMOVE, equipSlot, nullptr);
        }
        const bool bodyStep = m_context->GetState() == CR_DOLL_STEP_BODY;
        if (equipSlot < CR_EQUIP_WEAPON_SLOTS && !bodyStep) item = 0;
        // The head item needs both the body step and the helm flag.
        if (equipSlot == CR_EQUIP_HEAD && !(bodyStep && m_showHelm)) item = 0;
        if (item && !s_dollCalls.itemValid(item)) {
            LogMsg(LOG_ERROR, "Invalid item id %u set on slot %u", item, equipSlot);
            item = 0;
        }
        // Item first, then slot; item 0 empties the slot. The array lives on the stack, so the
        // receiver can use the pointer only during the send.
        const uint32_t equipment[2] = {item, equipSlot};
        SendModel(CR_MODEL_MSG_EQUIPMENT, (uintptr_t)equipment);
    }

    CrContext* m_context = nullptr;
    unsigned m_profession = 0, m_chapter = CR_DOLL_NONE_CHAPTER, m_sex = CR_DOLL_NONE_SEX;
    uint32_t m_downloading = 0; // bit per equipment slot
    bool m_showHelm = false;
    bool m_limitLifted = false;
};

} // namespace

int32_t CrDownloadImageOf(uint32_t equipSlot) {
    // -1 means no icon. Slots 2, 7 and 8 share image 2; the other slots from 3 to 6 have their
    // own.
    static const int8_t images[EQUIPMENT_SLOTS] = {-1, -1, 2, 3, 4, 5, 6, 2, 2};
    return equipSlot < EQUIPMENT_SLOTS ? images[equipSlot] : -1;
}

int32_t CrDollProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The file records belong to the class and not to one doll, so they outlive a closed pane and
    // go only here.
    if (hdr->msgId == FRAME_MSG_CLASS_UNREGISTER) {
        CrDollForgetFiles();
        return 0;
    }
    return UiCtlInstance<CrDoll>::Proc(hdr, msg, result);
}

int32_t CrDownloadProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // One image list serves every strip. It is made once at registration, and cleared to null
        // at unregistration so that a later registration makes a new one.
        if (!s_downloadImages) {
            wchar path[FILE_ID_PATH_CHARS];
            FileIdToPath(CR_DOWNLOAD_ART, path);
            s_downloadImages = FrameImageListCreate(0, 0, 0, CR_DOWNLOAD_IMAGE_DIMS, CR_DOWNLOAD_ART_DIMS, path,
                                                    CR_DOWNLOAD_ART_IMAGES);
        }
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_downloadImages) HandleClose(s_downloadImages);
        s_downloadImages = nullptr;
        return 0;
    default: return UiCtlInstance<CrDownload>::Proc(hdr, msg, result);
    }
}

void CrDollSetCallsForTest(const CrDollCalls* calls) {
    s_dollCalls = calls ? *calls : CrDollDefaultCalls();
}

// Counts every file looked at, including those that were already in the archive and were never
// queued.
unsigned CrDollRequestedFileCount() {
    return s_requested ? (unsigned)s_requested->size() : 0;
}
