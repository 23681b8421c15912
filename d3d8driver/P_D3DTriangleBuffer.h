/*
 * Declares an index buffer kept twice: the setters and the getter work on the CPU vector, while
 * the device calls manage the embedded copy.
 */
#pragma once

// The CPU-side triangle buffer of meshes: three 16-bit vertex indices per triangle, and an embedded device index
// buffer for the device copy.

#include "P_D3DDDIndexBuffer.h"

#include "P_Buffer.h"

#include <cstdint>
#include <vector>

class P_D3DTriangleBuffer : public P_TriangleBuffer
{
public:
    explicit P_D3DTriangleBuffer(P_CPUDriver* driver);
    ~P_D3DTriangleBuffer() override;

    bool isDeviceDependentValidated() override;
    void alloc(unsigned count, const P_VertexFormat& format) override;
    void reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat& format) override;
    void dealloc() override;
    void copy(P_Buffer* source, unsigned count) override;
    void allocDeviceDependent() override;
    void deallocDeviceDependent() override;

    void setVertexIndices(unsigned triangle, int a, int b, int c) override;
    void setVertexIndex(unsigned triangle, int corner, int index) override;
    int getVertexIndex(unsigned triangle, int corner) override;

    P_D3DDDIndexBuffer& getDeviceBuffer() { return m_deviceBuffer; }
    // Points into the vector, so alloc, reallocate or dealloc can leave it dangling.
    const std::uint16_t* getIndices() const { return m_indices.data(); }

private:
    // Corner c of triangle t sits at 3 * t + c; corner 2 of triangle 4 is element 14.
    std::vector<std::uint16_t> m_indices;
    P_D3DDDIndexBuffer m_deviceBuffer;
    // True only inside allocDeviceDependent.
    bool m_filling = false;
};
