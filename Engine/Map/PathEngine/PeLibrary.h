// PeLibrary.h: what the adapter needs of the external path-finding library: its entry, which takes the
// adapter's error handler and gives the root object, and the objects the root makes. The library is not
// part of the program; PeOpenLibrary reaches it when the platform has it.
#pragma once

#include <cstdint>

// A place on the mesh; cell -1 when the point is off the mesh.
struct PeLibPosition {
    int32_t x, y, cell;
};

// The adapter's handler of the library's errors.
class IPeErrorHandler {
public:
    virtual ~IPeErrorHandler() = default;
    // errorType and description are 8-bit texts of the library; attributes are ignored. Returns 0.
    virtual int Handle(const char* errorType, const char* description, const char* const* attributes) = 0;
};

class IPeShape {
public:
    virtual ~IPeShape() = default;
};

// A collision report: the edge that blocked a move.
class IPeCollision {
public:
    virtual void BlockingEdge(int32_t coords[4]) const = 0; // x0, y0, x1, y1
    virtual void Destroy() = 0;

protected:
    ~IPeCollision() = default;
};

class IPePath {
public:
    virtual unsigned Size() const = 0;
    virtual const PeLibPosition* Positions() const = 0;
    virtual void Destroy() = 0;

protected:
    ~IPePath() = default;
};

class IPeMesh {
public:
    // The two preparations for a shape, made in this order after loading; options may be null.
    virtual void PrepareCollision(const IPeShape* shape, const char* const* options) = 0;
    virtual void PreparePaths(const IPeShape* shape, const char* const* options) = 0;
    virtual PeLibPosition PositionOf(const int32_t point[3]) const = 0;
    virtual float HeightAt(const PeLibPosition& position) const = 0;
    // The first edge the shape meets moving straight from from to (x, y), or null; context may be null.
    virtual IPeCollision* FirstCollision(const IPeShape* shape, const void* context,
                                         const PeLibPosition& from, int32_t x, int32_t y) const = 0;
    // The shortest way of the shape between two positions, or null.
    virtual IPePath* ShortestPath(const IPeShape* shape, const void* context, const PeLibPosition& from,
                                  const PeLibPosition& to) const = 0;

protected:
    ~IPeMesh() = default;
};

class IPeRoot {
public:
    // A convex shape of count vertices given as x, y pairs.
    virtual IPeShape* MakeShape(unsigned count, const int32_t* coords) = 0;
    // A mesh read from bytes in format, or null when they are refused; options may be null.
    virtual IPeMesh* LoadMesh(const char* format, const char* data, uint32_t bytes,
                              const char* const* options) = 0;
    // Ends the use of the library: everything the root made goes with it.
    virtual void Release() = 0;

protected:
    ~IPeRoot() = default;
};

typedef IPeRoot* (*FPeEntry)(IPeErrorHandler* handler);

// The library's entry, or null when the library is not there. Nothing is loaded by a bare name: this
// platform has no such library and its stand-in always answers null.
FPeEntry PeOpenLibrary();
