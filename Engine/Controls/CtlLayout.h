// CtlLayout.h: the layout object a window keeps as a member: it places the child frames of one frame in
// nested rows and columns of frame nodes (child frames by child code) and fixed gaps, and answers the
// toolkit's FRAME_MSG_MEASURE and FRAME_MSG_LAYOUT with Measure and Arrange.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

#include <cstdint>

namespace Ui {

// Holds the data; its one virtual operation filters a gap's flags before it is measured or placed.
class CLayoutBase {
public:
    // One node of a layout's tree; owned by the layout, taken from one pool shared by every layout.
    struct SizeNode {
        virtual ~SizeNode() = default;
        // dimsType 0 maximum (a 0 component: no limit), 1 minimum, 2 fixed (0: that axis not fixed), 3 fixed
        // as a fraction of the available size (components >= 0). Above 3 asserts.
        virtual void SetDims(const MathVec2& dims, unsigned dimsType);
        // {left, bottom, right, top} in frame units.
        virtual void SetMargins(const MathRect& rect);
        // Nonzero: a hidden child frame keeps its room and is still placed.
        virtual void SetKeepSpace(unsigned flag);

        union {
            uint32_t childCode; // frame node
            float size;         // space node: the gap
        };
        MathVec2 dims;
        uint8_t dimsFlags; // low four bits: the dims mode; 0x10: keep space when hidden
        MathRect margins;
        uint32_t m_marginFlags;
        uint32_t m_nodeType;
    };

    virtual ~CLayoutBase() = default;
    // The base returns flags unchanged.
    virtual uint32_t* FilterSpaceFlags(uint32_t* out, uint32_t flags) const;

protected:
    uint32_t m_frameId = 0;
    TArray<SizeNode*> m_nodes;
};

class CLayout : public CLayoutBase {
public:
    // Node types.
    enum : uint32_t { CODE_COLUMN = 0, CODE_FRAME = 1, CODE_SPACE = 2, CODE_ROW = 3 };
    // Placement flags; the edge bits equal the toolkit's margins flags.
    enum : uint32_t {
        BOTTOM = 0x1,
        CENTER = 0x2,
        LEFT = 0x4,
        RIGHT = 0x8,
        TOP = 0x10,
        FILL_H = 0x20,
        FILL_V = 0x40,
        PLACE_H = 0x80, // consumes its width from what is left of a row
        PLACE_V = 0x100,
        HORIZONTAL_MASK = 0x2e,
        VERTICAL_MASK = 0x53,
        EDGE_FLAGS = 0x1d,
    };
    // Dims mode bits.
    enum : uint8_t { DIMS_MAX = 1, DIMS_MIN = 2, DIMS_FIXED = 4, DIMS_RELATIVE = 8, DIMS_KEEP_SPACE = 0x10 };

    CLayout() { m_nodes.SetChunk(64); }
    ~CLayout() override;
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;

    // The placement codes (0 left/top, 1 centre, 2 right/bottom, 3 fill) as flags; flag nonzero adds PLACE_H
    // unless hPlace is 1 and PLACE_V unless vPlace is 1. A code above 3 asserts.
    static uint32_t MakeMarginFlags(unsigned hPlace, unsigned vPlace, unsigned flag);
    // Without PLACE_H the horizontal bits go, without PLACE_V the vertical ones.
    uint32_t* FilterSpaceFlags(uint32_t* out, uint32_t flags) const override;

    void SetFrame(uint32_t frameId);
    // Every node back to the pool; the tree can be described again.
    void Clear();
    // Open a column or row (no size limit); closed by End. Return the node for its dims and margins.
    SizeNode* BeginColumn(unsigned hPlace, unsigned vPlace, unsigned flag);
    SizeNode* BeginRow(unsigned hPlace, unsigned vPlace, unsigned flag);
    // Closes the innermost open row or column.
    void End();
    // The child frame of childCode (it need not exist yet: a missing frame takes no room).
    SizeNode* AddFrame(uint32_t childCode, unsigned hPlace, unsigned vPlace, unsigned flag);
    SizeNode* AddFrameNode(uint32_t childCode, uint32_t marginFlags, const MathVec2& dims, unsigned dimsType);
    // A gap of size frame units; in a row it must be placed left or right, in a column bottom or top.
    void AddSpace(float size, unsigned hPlace, unsigned vPlace);

    // The size the children need within maxDims (a 0 component: unbounded); (0, 0) for an empty layout.
    void Measure(MathVec2* out, const MathVec2& maxDims) const;
    // Places the children inside rect (the frame's client coordinates); nothing for an empty layout.
    void Arrange(const MathRect& rect) const;

private:
    SizeNode* AddNode(uint32_t type, uint32_t marginFlags);
    bool IsActive(const SizeNode& node) const;
    MathVec2 MeasureNode(unsigned* index, const MathVec2& avail, uint32_t parentMark) const;
    MathVec2 MeasureGroup(unsigned* index, const SizeNode& group, MathVec2* inner, bool skipQuery) const;
    void ArrangeNode(unsigned* index, MathRect* margins, const MathVec2& avail, uint32_t parentMark) const;
    void ArrangeFrame(const SizeNode& node, uint32_t flags, const MathVec2& d, MathRect* local) const;
    void ArrangeGroup(unsigned* index, const SizeNode& node, uint32_t flags, const MathVec2& avail,
                      MathRect* local) const;
};

} // namespace Ui
