// CtlDragModelTest.cpp: the drag-model control draws nothing without a model, draws the model it holds, and
// keeps exactly one reference on it through creation, replacement and its frame's end.
#include "Engine/Controls/CtlDragModel.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include "Base/Rtl/Handle.h"

namespace {

// Builds a one-triangle model and counts what a control's frame holds after a pass, so the tests
// can compare drawn content and live handle counts as models are given, swapped and taken away.
// Each model from the helper belongs to the test, which closes it after its frames are destroyed.
class CtlDragModelTest : public FrameInputTest {
protected:
    HGrModel Model() {
        HGrModel model = nullptr;
        InContext([&] {
            const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            const uint32_t colour = 0xff00ff00;
            HGrGeoset geoset = GrGeosetCreate(3, 0x001, positions, 0, nullptr, 0);
            HGrMaterial material = GrMaterialCreateColorEx(&colour, 0, 0);
            model = GrModelCreate(1, &geoset, &material, 0, 0);
            // The model stays usable after these closes, so the caller has only the model handle
            // to release.
            HandleClose(geoset);
            HandleClose(material);
        });
        return model;
    }
    // The models the frame's content holds in layer 4 after a pass.
    unsigned Shown(uint32_t frameId) {
        Pass();
        const CFrameContent& content = FrameFromId(frameId)->content;
        // The layer array can be shorter than five entries, so its count is checked before index 4
        // is read.
        return content.m_layers.Count() > 4 ? content.m_layers[4].Count() : 0;
    }
};

} // namespace

TEST_F(CtlDragModelTest, DrawsTheModelItHoldsAndNothingWithout) {
    const uint32_t empty = FrameCreate(0, 0, 0, CtlDragModelProc, 0, nullptr);
    FrameSetRect(empty, {10, 10}, {50, 50});
    EXPECT_EQ(Shown(empty), 0u);

    HGrModel model = Model();
    // The create parameter is the address of the handle, not the handle itself; 0 above means no
    // model.
    const uint32_t frameId = FrameCreate(0, 0, 0, CtlDragModelProc, (uintptr_t)&model, nullptr);
    FrameSetRect(frameId, {100, 100}, {50, 50});
    EXPECT_EQ(Shown(frameId), 1u);
    CtlDragModelSetModel(frameId, nullptr);
    EXPECT_EQ(Shown(frameId), 0u);
    CtlDragModelSetModel(empty, model);
    EXPECT_EQ(Shown(empty), 1u);
    FrameDestroy(frameId);
    FrameDestroy(empty);
    HandleClose(model);
}

TEST_F(CtlDragModelTest, HoldsOneReferenceOnItsModel) {
    HGrModel first = Model(), second = Model();
    // Taken with both models alive, so the test's own references are in the baseline and only the
    // control's show.
    const unsigned before = HandleGetLiveCount();
    const uint32_t frameId = FrameCreate(0, 0, 0, CtlDragModelProc, (uintptr_t)&first, nullptr);
    EXPECT_EQ(HandleGetLiveCount(), before + 1);
    CtlDragModelSetModel(frameId, second);
    // Setting the held model again must leave the count at before + 1.
    CtlDragModelSetModel(frameId, second);
    EXPECT_EQ(HandleGetLiveCount(), before + 1);
    CtlDragModelSetModel(frameId, nullptr);
    EXPECT_EQ(HandleGetLiveCount(), before);
    // Gives the frame a model again so that its destruction has a reference to release.
    CtlDragModelSetModel(frameId, first);
    FrameDestroy(frameId);
    EXPECT_EQ(HandleGetLiveCount(), before);
    HandleClose(first);
    HandleClose(second);
}
