// The CPU driver as the engine reaches it (through its virtual table, in the loaded plug-in): its factories, the
// CPU-side buffers' element operations with their change bits, fresh arrays, and reallocation of CPU-side and
// device buffers.

#include "tests/d3d8driver/D3DDriverFixture.h"

#include "P_D3DDDVertexBuffer.h"
#include "P_D3DLineBuffer.h"
#include "P_D3DParticleBuffer.h"
#include "P_D3DVertexBuffer.h"
#include "P_D3DVertexBufferManager.h"

#include "P_Buffer.h"
#include "P_DeviceDependentVirtualObject.h"
#include "P_Primitive.h"
#include "P_VirtualObject.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace {

// The plug-in keeps its symbols to itself, so its classes are told by name (the mangled name without its
// length prefix).
template <class Object> std::string classOf(const Object& object)
{
    // typeid on a reference to a polymorphic object gives the class of the object itself, not of
    // the base type the caller holds. The mangled name of a class outside any namespace is its
    // length followed by its name, so "18P_D3DVirtualObject" has two leading digits and the result
    // points at "P_D3DVirtualObject". A class name cannot begin with a digit, so the skip cannot
    // eat into it.
    const char* name = typeid(object).name();
    return name + std::strspn(name, "0123456789");
}

using V3 = M_Vector3Template<float>;

// Each test calls openWindow() first, then reaches the driver through cpu() or, for device
// buffers, through the P_D3D that openWindow() returns. Buffers are handled through the engine's
// base classes and cast to the driver's own class where a check needs something the base does not
// offer.
class D3DCPUBufferTest : public D3DDriverTest
{
protected:
    P_CPUDriver& cpu()
    {
        P_CPUDriver* driver = P_CPUDriver::getD3DCPUDriver();
        EXPECT_NE(driver, nullptr);
        return *driver;
    }

    // The factory returns a raw pointer that the caller owns, hence the unique_ptr. A buffer fresh
    // from construct() has an empty change mask, which the tests below rely on when they compare
    // the mask exactly after one setter.
    std::unique_ptr<P_VertexBuffer> vertexBuffer(unsigned count, P_VertexFormat format)
    {
        std::unique_ptr<P_VertexBuffer> buffer(cpu().createVertexBuffer());
        buffer->construct(count, format);
        return buffer;
    }

    // Allocations not yet released. The absolute number says nothing by itself; a test compares
    // one reading taken before its work with one taken after.
    static std::int64_t outstanding() { return O_Memory::getNewCount() - O_Memory::getDeleteCount(); }
};

TEST_F(D3DCPUBufferTest, factoriesAnswerTheDriversClassesAndReleaseEverythingTheyMade)
{
    openWindow();
    P_CPUDriver& driver = cpu();
    EXPECT_STREQ(driver.getName(), "D3D8");
    EXPECT_TRUE(driver.supportsParticleSystems());
    EXPECT_EQ(driver.createDeviceDependentBaseObject(nullptr), nullptr);

    P_VirtualObject object;
    // Read once the window, the driver and the object exist, so their allocations are in both
    // readings and cancel out. The inner block destroys its unique_ptrs before the second reading;
    // comparing inside it would count live objects as outstanding.
    const std::int64_t before = outstanding();
    {
        std::unique_ptr<P_DeviceDependentVirtualObject> companion(driver.createDeviceDependentVirtualObject(&object));
        EXPECT_EQ(companion->getVirtualObject(), &object);
        // 0x51 is position, diffuse and one texture coordinate set (0x10 | 0x40 | 1); 0x210 below
        // is position with two bones (0x10 | 0x200).
        std::unique_ptr<P_Primitive> mesh(driver.createTriangleMesh(P_VertexFormat(0x51)));
        std::unique_ptr<P_Primitive> skin(driver.createSkinMesh(P_VertexFormat(0x210)));
        std::unique_ptr<P_Primitive> particles(driver.createParticlePrimitive());
        std::unique_ptr<P_Primitive> lines(driver.createLinePrimitive());
        std::unique_ptr<P_Buffer> vertices(driver.createVertexBuffer());
        std::unique_ptr<P_Buffer> triangles(driver.createTriangleBuffer());
        std::unique_ptr<P_Buffer> particleRecords(driver.createParticleBuffer());
        std::unique_ptr<P_Buffer> lineRecords(driver.createLineBuffer());
        EXPECT_EQ(classOf(*companion), "P_D3DVirtualObject");
        EXPECT_EQ(classOf(*mesh), "P_D3DTriangleMesh");
        EXPECT_EQ(classOf(*skin), "P_D3DSkinMesh");
        EXPECT_EQ(classOf(*particles), "P_D3DParticlePrimitive");
        EXPECT_EQ(classOf(*lines), "P_D3DLinePrimitive");
        EXPECT_EQ(classOf(*vertices), "P_D3DVertexBuffer");
        EXPECT_EQ(classOf(*triangles), "P_D3DTriangleBuffer");
        EXPECT_EQ(classOf(*particleRecords), "P_D3DParticleBuffer");
        EXPECT_EQ(classOf(*lineRecords), "P_D3DLineBuffer");

        // Arrays and device copies allocate too; all of it goes with the objects.
        vertices->construct(16, P_VertexFormat(0x2F2));
        // Both words of the change mask are all ones, so the buffer is validated as if everything
        // in it had changed.
        vertices->validateDeviceDependent(P_VertexFormat(0xFFFFFFFF, 0xFFFFFFFF), 0);
        triangles->construct(16, P_VertexFormat(1));
        triangles->validateDeviceDependent(P_VertexFormat(0xFFFFFFFF, 0xFFFFFFFF), 0);
        // Confirms that the device side really was validated; otherwise the count after the block
        // could match without that path having allocated anything.
        EXPECT_TRUE(vertices->isDeviceDependentValidated());
        EXPECT_TRUE(triangles->isDeviceDependentValidated());
    }
    EXPECT_EQ(outstanding(), before) << "every allocation was released";
}

// One setter on a fresh buffer of every attribute: what it stores, what reads back, and the change bits.
struct ElementCase
{
    const char* name;
    // Works on element 1 of a three-element buffer, so there is a neighbour on both sides that a
    // wrong stride or an overlong write could reach.
    std::function<void(P_VertexBuffer&)> set;
    std::function<void(P_VertexBuffer&)> check;
    // Compared for equality, so a surplus bit fails the case just as a missing one does.
    P_VertexFormat changes;
};

// In the format's first word the low four bits count the texture coordinate sets. Two-bit size
// codes follow, with set 1 at bit 13 and set 2 at bit 15: 0 means 2D, 1 means 3D, 2 means 4D. The
// second word holds the number of shader vectors from bit 1 and their component count less one
// from bit 6, so (3 << 1) | (3 << 6) is three vectors of four floats.
TEST_F(D3DCPUBufferTest, vertexElementOperationsStoreReadBackAndMarkTheirChanges)
{
    openWindow();
    // Position, normal, diffuse, specular, two bones, sets 2D, 3D, 4D; three 4-float vertex-shader vectors.
    const P_VertexFormat format(0x10 | 0x20 | 0x40 | 0x80 | 0x200 | 3 | (1 << 13) | (2 << 15), (3 << 1) | (3 << 6));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Alpha and fog drop the fraction and keep the low eight bits of the integer: 200.7 gives 200,
    // -1 gives 255 because its low bits are all ones, and 1e10 gives 0. The RGB setters round and
    // clamp instead: 20.6 gives 21, 300 gives 255 and -5 gives 0. Code that swaps one conversion
    // for the other changes the results for out-of-range input.
    const ElementCase cases[] = {
        {"setAlpha 200.7", [](P_VertexBuffer& b) { b.setAlpha(1, 200.7f); },
         [](P_VertexBuffer& b) {
             EXPECT_EQ(b.getDiffuseRGBA(1), G_Color(0, 0, 0, 200));
             EXPECT_EQ(b.getAlpha(1), 200.0f);
         },
         P_VertexFormat(0x40)},
        {"setAlpha -1", [](P_VertexBuffer& b) { b.setAlpha(1, -1.0f); },
         [](P_VertexBuffer& b) { EXPECT_EQ(b.getDiffuseRGBA(1).a, 255); }, P_VertexFormat(0x40)},
        {"setAlpha 1e10", [](P_VertexBuffer& b) { b.setAlpha(1, 1e10f); },
         [](P_VertexBuffer& b) { EXPECT_EQ(b.getAlpha(1), 0.0f) << "10000000000 is a multiple of 256"; },
         P_VertexFormat(0x40)},
        {"setAlpha NaN", [nan](P_VertexBuffer& b) { b.setAlpha(1, nan); },
         [](P_VertexBuffer& b) { EXPECT_EQ(b.getAlpha(1), 0.0f); }, P_VertexFormat(0x40)},
        {"setAlpha 1e30", [](P_VertexBuffer& b) { b.setAlpha(1, 1e30f); },
         [](P_VertexBuffer& b) { EXPECT_EQ(b.getAlpha(1), 0.0f) << "limited to the largest 64-bit float"; },
         P_VertexFormat(0x40)},
        {"setFog 100.9", [](P_VertexBuffer& b) { b.setFog(1, 100.9f); },
         [](P_VertexBuffer& b) {
             // Fog has no storage of its own: it is the alpha of the specular colour, which is why
             // setFog marks the specular bit 0x80.
             EXPECT_EQ(b.getSpecularRGBA(1), G_Color(0, 0, 0, 100));
             EXPECT_EQ(b.getFog(1), 100.0f);
         },
         P_VertexFormat(0x80)},
        {"setDiffuseRGB", [](P_VertexBuffer& b) { b.setDiffuseRGB(1, V3(10.4f, 20.6f, 300.0f)); },
         [](P_VertexBuffer& b) {
             EXPECT_EQ(b.getDiffuseRGBA(1), G_Color(10, 21, 255, 255)) << "rounded, clamped, alpha kept";
             EXPECT_EQ(b.getDiffuseRGB(1), V3(10, 21, 255));
         },
         P_VertexFormat(0x40)},
        {"setSpecularRGB", [](P_VertexBuffer& b) { b.setSpecularRGB(1, V3(-5.0f, 1.5f, 254.6f)); },
         [](P_VertexBuffer& b) { EXPECT_EQ(b.getSpecularRGBA(1), G_Color(0, 2, 255, 255)); }, P_VertexFormat(0x80)},
        {"2D set 0",
         [](P_VertexBuffer& b) {
             // The three texture coordinate cases expect the same mask, 0x0F. The change bits say
             // that texture coordinates changed, not which set did.
             b.setTextureCoordinate2D(1, 0, {0.25f, 0.5f});
         },
         [](P_VertexBuffer& b) {
             EXPECT_EQ(b.getTextureCoordinate2D(1, 0), M_Vector2Template<float>(0.25f, 0.5f));
             EXPECT_EQ(b.getTextureCoordinate3D(1, 1), V3(0, 0, 0)) << "the other sets untouched";
         },
         P_VertexFormat(0x0F)},
        {"3D set 1",
         [](P_VertexBuffer& b) {
             b.setTextureCoordinate3D(1, 1, {1, 2, 3});
         },
         [](P_VertexBuffer& b) {
             EXPECT_EQ(b.getTextureCoordinate3D(1, 1), V3(1, 2, 3));
             EXPECT_EQ(b.getTextureCoordinate3D(0, 1), V3(0, 0, 0)) << "elements are 12 bytes apart";
         },
         P_VertexFormat(0x0F)},
        {"4D set 2",
         [](P_VertexBuffer& b) {
             b.setTextureCoordinate4D(1, 2, {1, 2, 3, 4});
         },
         [](P_VertexBuffer& b) {
             EXPECT_EQ(b.getTextureCoordinate4D(1, 2), M_Vector4Template<float>(1, 2, 3, 4));
             EXPECT_EQ(b.getTextureCoordinate4D(2, 2), M_Vector4Template<float>(0, 0, 0, 0));
         },
         P_VertexFormat(0x0F)},
        {"matrix index 5, then a weight",
         [](P_VertexBuffer& b) {
             b.setMatrixIndex(1, 0, 5);
             // The index is written first on purpose: setWeight must replace the upper 24 bits and
             // leave the low byte alone. 0.3f is 0x3E99999A, so with index 5 in place the stored
             // word becomes 0x3E999905.
             b.setWeight(1, 0, 0.3f);
             b.setMatrixIndex(1, 1, 7);
         },
         [](P_VertexBuffer& b) {
             EXPECT_EQ(b.getMatrixIndex(1, 0), 5);
             const std::uint32_t bits = std::bit_cast<std::uint32_t>(b.getWeight(1, 0));
             EXPECT_EQ(bits & 0xFF, 5u) << "the weight's lowest mantissa byte holds the index";
             EXPECT_EQ(bits & ~0xFFu, std::bit_cast<std::uint32_t>(0.3f) & ~0xFFu);
             // Giving up the low byte shifts a weight by at most 255 units in the last place. Near
             // 0.3 one unit is 2^-25, so the error stays below about 7.6e-6, inside the tolerance
             // of 1e-5.
             EXPECT_NEAR(b.getWeight(1, 0), 0.3f, 1e-5f);
             EXPECT_EQ(b.getMatrixIndex(1, 1), 7) << "each slot has its own entry";
         },
         P_VertexFormat(0x700)},
        {"setVSVector4",
         [](P_VertexBuffer& b) {
             // With three vectors per vertex, vector 2 of vertex 1 is entry 1 * 3 + 2 = 5, and
             // vector 0 of vertex 2 is the next one, entry 6. The second check therefore looks
             // right behind the written data.
             b.setVSVector4(1, 2, {5, 6, 7, 8});
         },
         [](P_VertexBuffer& b) {
             EXPECT_EQ(b.getVSVector4(1, 2), M_Vector4Template<float>(5, 6, 7, 8));
             EXPECT_EQ(b.getVSVector4(2, 0), M_Vector4Template<float>(0, 0, 0, 0)) << "vertex-major";
         },
         P_VertexFormat(0, 0x3E)},
    };
    for (const ElementCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new buffer for each case keeps change bits from piling up across cases. The mask is
        // read after check(), so a getter that marked a change would fail the case too.
        auto buffer = vertexBuffer(3, format);
        c.set(*buffer);
        c.check(*buffer);
        EXPECT_EQ(buffer->getChangeMask(), c.changes);
    }
}

// A float taken by value and one taken by const reference make two different signatures, so the
// driver's function does not override the engine's. Which one runs depends on the static type used
// for the call.
TEST_F(D3DCPUBufferTest, theOneComponentVectorByReferenceIsTheEnginesAndByValueTheDrivers)
{
    openWindow();
    auto buffer = vertexBuffer(2, P_VertexFormat(0x10, 2 << 1)); // two 1-float vectors
    const float value = 4.5f;
    buffer->setVSVector1(1, 1, value);
    EXPECT_EQ(buffer->getVSVector1(1, 1), 0.0f) << "the engine's own operation stores nothing";
    EXPECT_EQ(buffer->getChangeMask(), P_VertexFormat());

    // The declared pointer type selects the by-value function by its exact signature, without
    // leaving the choice to overload resolution.
    void (P_D3DVertexBuffer::*byValue)(unsigned, int, float) = &P_D3DVertexBuffer::setVSVector1;
    (static_cast<P_D3DVertexBuffer&>(*buffer).*byValue)(1, 1, 4.5f);
    EXPECT_EQ(buffer->getVSVector1(1, 1), 4.5f);
    EXPECT_EQ(buffer->getVSVector1(1, 0), 0.0f);
    EXPECT_EQ(buffer->getChangeMask(), P_VertexFormat(0, 0x3E));
}

TEST_F(D3DCPUBufferTest, everyArrayOfAFreshBufferReadsZero)
{
    openWindow();
    // 0x400 gives four bone slots, set 0 is 2D, and code 2 at bit 13 makes set 1 4D. With no
    // component code in the second word, the three shader vectors have one float each.
    auto vertices = vertexBuffer(4, P_VertexFormat(0xF0 | 0x400 | 2 | (2 << 13), 3 << 1));
    for (unsigned v = 0; v < 4; ++v) {
        EXPECT_EQ(vertices->getPosition(v), V3(0, 0, 0));
        EXPECT_EQ(vertices->getVertexNormal(v), V3(0, 0, 0));
        EXPECT_EQ(vertices->getDiffuseRGBA(v), G_Color()) << "colours start opaque black";
        EXPECT_EQ(vertices->getSpecularRGBA(v), G_Color());
        EXPECT_EQ(vertices->getTextureCoordinate2D(v, 0), M_Vector2Template<float>(0, 0));
        EXPECT_EQ(vertices->getTextureCoordinate4D(v, 1), M_Vector4Template<float>(0, 0, 0, 0));
        for (int slot = 0; slot < 4; ++slot) {
            // Compared as bits because a float comparison would accept negative zero, and because
            // the low byte is also the matrix index, which has to start at 0.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(vertices->getWeight(v, slot)), 0u);
        }
        for (int vector = 0; vector < 3; ++vector) {
            EXPECT_EQ(vertices->getVSVector1(v, vector), 0.0f) << "the one-component array too";
        }
    }
    // Covers the wider vector arrays. For three components the second word is (2 << 1) | (2 << 6)
    // = 0x84. The value read is the last component of the last vector of the last vertex, the spot
    // that a clear of too few bytes would miss.
    for (int components = 2; components <= 4; ++components) {
        auto wide = vertexBuffer(2, P_VertexFormat(0x10, (2 << 1) | std::uint32_t(components - 1) << 6));
        const float last = components == 2   ? wide->getVSVector2(1, 1).y
                           : components == 3 ? wide->getVSVector3(1, 1).z
                                             : wide->getVSVector4(1, 1).w;
        EXPECT_EQ(last, 0.0f) << components << " components";
    }

    std::unique_ptr<P_TriangleBuffer> triangles(cpu().createTriangleBuffer());
    triangles->construct(5, P_VertexFormat(1));
    for (unsigned t = 0; t < 5; ++t) {
        for (int corner = 0; corner < 3; ++corner) {
            EXPECT_EQ(triangles->getVertexIndex(t, corner), 0);
        }
    }
    std::unique_ptr<P_LineBuffer> lines(cpu().createLineBuffer());
    lines->construct(2, P_VertexFormat(0x50));
    EXPECT_EQ(lines->getEndPosition(1), V3(0, 0, 0));
    EXPECT_EQ(lines->getStartDiffuseRGBA(1), G_FColor(0, 0, 0, 255));
    std::unique_ptr<P_ParticleBuffer> particles(cpu().createParticleBuffer());
    particles->construct(3, P_VertexFormat());
    // The last of the three records, read through the driver's own class because the check needs
    // the stored record itself.
    const auto& record = static_cast<P_D3DParticleBuffer&>(*particles).getParticle(2);
    EXPECT_EQ(record.angle, 0.0f) << "the angle too";
    EXPECT_EQ(record.width + record.height + record.u0 + record.v1, 0.0f);
    EXPECT_EQ(record.color, G_Color(0, 0, 0, 255));
}

TEST_F(D3DCPUBufferTest, triangleLineAndParticleRecords)
{
    openWindow();
    std::unique_ptr<P_TriangleBuffer> triangles(cpu().createTriangleBuffer());
    triangles->construct(2, P_VertexFormat(1));
    // Both large values have the top bit of a 16-bit word set. Sign extension would turn 65535
    // into -1 and 40000 into -25536.
    triangles->setVertexIndices(1, 65535, 2, 3);
    triangles->setVertexIndex(0, 2, 40000);
    EXPECT_EQ(triangles->getVertexIndex(1, 0), 65535) << "16 bits, zero-extended";
    EXPECT_EQ(triangles->getVertexIndex(1, 2), 3);
    EXPECT_EQ(triangles->getVertexIndex(0, 2), 40000);
    EXPECT_EQ(triangles->getChangeMask(), P_VertexFormat(0x3));

    std::unique_ptr<P_LineBuffer> lines(cpu().createLineBuffer());
    lines->construct(2, P_VertexFormat(0x50));
    // The mask is checked straight after this first setter: one changed line colour marks
    // everything, unlike the vertex buffer with its bit per attribute. The colour is rounded and
    // clamped, 10.6 to 11 and 300 to 255, while setEndAlpha(-1) below gives 255 as vertex alpha
    // does.
    lines->setStartDiffuseRGBA(1, G_FColor(10.6f, 20.0f, 300.0f, 40.0f));
    EXPECT_EQ(lines->getChangeMask(), P_VertexFormat(0xFFFFFFFF, 0xFFFFFFFF)) << "both words all ones";
    lines->setEndDiffuseRGB(1, V3(1, 2, 3));
    lines->setEndAlpha(1, -1.0f);
    lines->setStartPosition(1, V3(4, 5, 6));
    EXPECT_EQ(lines->getStartDiffuseRGBA(1), G_FColor(11, 20, 255, 40));
    EXPECT_EQ(lines->getStartDiffuseRGB(1), V3(11, 20, 255));
    EXPECT_EQ(lines->getEndDiffuseRGBA(1), G_FColor(1, 2, 3, 255));
    EXPECT_EQ(lines->getEndAlpha(1), 255.0f);
    EXPECT_EQ(lines->getStartPosition(1), V3(4, 5, 6));
    EXPECT_EQ(lines->getStartPosition(0), V3(0, 0, 0));

    std::unique_ptr<P_ParticleBuffer> particles(cpu().createParticleBuffer());
    particles->construct(2, P_VertexFormat());
    // The members get different values so that two swapped fields cannot go unnoticed.
    P_ParticleBuffer::ParticleData data;
    data.position = V3(1, 2, 3);
    data.width = 4;
    data.height = 5;
    data.u0 = 6;
    data.v0 = 7;
    data.u1 = 8;
    data.v1 = 9;
    data.color = G_Color(10, 11, 12, 13);
    data.angle = 14;
    particles->setParticleData(1, data);
    // The device fill reads the record in its own order: position, angle, width, height, colour, rectangle.
    float words[11];
    std::memcpy(words, &static_cast<P_D3DParticleBuffer&>(*particles).getParticle(1), sizeof words);
    const float expected[] = {1, 2, 3, 14, 4, 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(words[i], expected[i]) << "word " << i;
    }
    EXPECT_EQ(std::bit_cast<G_Color>(words[6]), G_Color(10, 11, 12, 13));
    // Weighting by powers of ten gives each single-digit coordinate its own decimal place. The
    // expected sum is 9876, and any swap among u0, v0, u1 and v1 would change it.
    EXPECT_EQ(words[7] + 10 * words[8] + 100 * words[9] + 1000 * words[10], 6 + 70 + 800 + 9000);
}

// Grow, shrink with a count to keep above the new count, and formats that add or drop an attribute.
struct ReallocateCase
{
    const char* name;
    unsigned newCount;
    unsigned keepCount;
    std::uint32_t newFormat;
    // The smallest of the four original vertices, newCount and keepCount. Shrinking to 2 while
    // asking to keep 8 keeps 2; growing to 6 while asking to keep 100 keeps 4.
    unsigned expectKept;
};

constexpr std::uint32_t kBaseFormat = 0x10 | 0x40 | 1; // position, diffuse, one 2D set
constexpr ReallocateCase kReallocateCases[] = {
    {"grow", 8, 4, kBaseFormat, 4},
    {"shrink keeping more than the new count", 2, 8, kBaseFormat, 2},
    {"keep more than there were", 6, 100, kBaseFormat, 4},
    {"add a normal", 4, 4, kBaseFormat | 0x20, 4},
    {"drop the diffuse colour", 4, 4, kBaseFormat & ~0x40u, 4},
};

TEST_F(D3DCPUBufferTest, cpuSideReallocationKeepsWhatBothBuffersHold)
{
    openWindow();
    for (const ReallocateCase& c : kReallocateCases) {
        SCOPED_TRACE(c.name);
        auto buffer = vertexBuffer(4, P_VertexFormat(kBaseFormat));
        for (unsigned v = 0; v < 4; ++v) {
            // x starts at 1, not 0, so that a preserved vertex 0 can be told from a zeroed one.
            // The red channel below follows the same rule.
            buffer->setPosition(v, V3(float(v + 1), 0, 0));
            buffer->setDiffuseRGBA(v, G_Color(int(v + 1), 0, 0, 255));
            buffer->setTextureCoordinate2D(v, 0, {float(v), 1.0f});
        }
        const P_VertexFormat format(c.newFormat);
        buffer->reallocate(c.newCount, c.keepCount, format);
        for (unsigned v = 0; v < c.newCount; ++v) {
            // Vertices past the kept ones must read zero. In the grow case 0 to 3 keep their
            // values and 4 to 7 are cleared.
            const bool kept = v < c.expectKept;
            EXPECT_EQ(buffer->getPosition(v), V3(kept ? float(v + 1) : 0.0f, 0, 0)) << v;
            EXPECT_EQ(buffer->getTextureCoordinate2D(v, 0).y, kept ? 1.0f : 0.0f) << v;
            // An attribute is read back only if the new format has it, so the case that drops
            // diffuse skips this check.
            if (format.hasDiffuse()) {
                EXPECT_EQ(buffer->getDiffuseRGBA(v).r, kept ? int(v + 1) : 0) << v;
            }
            if (format.hasNormal()) {
                EXPECT_EQ(buffer->getVertexNormal(v), V3(0, 0, 0)) << "a new attribute starts zeroed";
            }
        }
    }
}

TEST_F(D3DCPUBufferTest, deviceReallocationKeepsWhatBothBuffersHoldInTheNewLayout)
{
    P_D3D& driver = openWindow();
    for (const ReallocateCase& c : kReallocateCases) {
        SCOPED_TRACE(c.name);
        // The manager keeps the buffer it hands out, so the test does not delete it; deleteAll()
        // at the end of the round does. Writes go between lock() and unlock(), and the buffer is
        // unlocked before it is reallocated.
        P_D3DDDVertexBuffer* buffer = driver.getVBManager()->request(4, P_VertexFormat(kBaseFormat));
        buffer->lock();
        for (unsigned v = 0; v < 4; ++v) {
            buffer->setPosition(v, V3(float(v + 1), 0, 0));
            buffer->setDiffuseRGBA(v, G_Color(int(v + 1), 0, 0, 255));
            buffer->setTextureCoordinate2D(v, 0, {float(v), 1.0f});
        }
        buffer->unlock();
        const P_VertexFormat format(c.newFormat);
        buffer->reallocate(c.newCount, c.keepCount, format);

        // Read back in the buffer's own new layout, straight from the Direct3D buffer.
        const unsigned size = buffer->getVertexSize();
        // Position is 12 bytes, a normal 12, a diffuse colour 4 and the 2D set 8. The base format
        // thus takes 24 bytes, 36 with a normal and 20 without diffuse.
        EXPECT_EQ(size, 12u + (format.hasNormal() ? 12 : 0) + (format.hasDiffuse() ? 4 : 0) + 8);
        BYTE* bytes = nullptr;
        // Offset and size 0 lock the whole buffer. The assertion stops the test on failure, since
        // bytes would still be null for the reads below.
        ASSERT_EQ(buffer->getD3DVertexBuffer()->Lock(0, 0, &bytes, D3DLOCK_READONLY), D3D_OK);
        // Only the preserved vertices are compared; nothing is asserted here about the contents of
        // the others.
        for (unsigned v = 0; v < c.expectKept; ++v) {
            const BYTE* vertex = bytes + v * size;
            float x, texV;
            std::memcpy(&x, vertex, 4);
            // The extra 4 bytes step over u to v, which was set to 1 for each vertex.
            std::memcpy(&texV, vertex + buffer->getTextureCoordinateOffset(0) + 4, 4);
            EXPECT_EQ(x, float(v + 1)) << v;
            EXPECT_EQ(texV, 1.0f) << v;
            if (format.hasDiffuse()) {
                // A Direct3D colour is a 32-bit ARGB value, stored on a little-endian machine as
                // blue, green, red, alpha, so red is at byte 2.
                EXPECT_EQ(vertex[buffer->getDiffuseOffset() + 2], v + 1) << "red of vertex " << v;
            }
        }
        buffer->getD3DVertexBuffer()->Unlock();
        driver.getVBManager()->deleteAll();
    }
}

} // namespace
