// Device vertex and index buffers and their pools, on the device the loaded plug-in opened: the vertex layout of
// every format, usage and pool, lock flags, element access, the pools' lookup order and dump, and running out
// of memory while creating a buffer.

#include "tests/d3d8driver/D3DDriverFixture.h"

#include "P_D3DDDIndexBuffer.h"
#include "P_D3DDDVertexBuffer.h"
#include "P_D3DIndexBufferManager.h"
#include "P_D3DVertexBufferManager.h"

#include "P_Buffer.h"
#include "P_Primitive.h"

#include <cstdio>

namespace {

using V3 = M_Vector3Template<float>;
constexpr std::uint8_t kAbsent = P_D3DDDVertexBuffer::kAbsent;

class D3DDeviceBufferTest : public D3DDriverTest
{
protected:
    // Turns verbose output on after the window has opened and then empties the log, so a test
    // counts only the messages its own calls cause. Tests that care about a single step empty the
    // log again just before it.
    P_D3D& open()
    {
        P_D3D& driver = openWindow();
        m_device->setRuntimeVerbose(true);
        verboseLines().clear();
        return driver;
    }
};

// A format word and a usage word go in; the other fields are what the buffer and its creation
// message must show. In the format word, bits 4 to 7 ask for position, normal, diffuse and
// specular, the low bits count the texture sets, and bits 8 to 10 count the bones. Each texture
// set then has a two-bit dimension code from bit 11 up, where 0 is 2D, 1 is 3D and 2 is 4D.
struct LayoutCase
{
    const char* name;
    std::uint32_t format;
    std::uint32_t usage;
    DWORD fvf;
    unsigned size;
    // Byte offsets inside one vertex, or kAbsent where the layout has no such element.
    std::uint8_t normal, diffuse, specular, weights, indices, vectors, set0, set1;
    // Direct3D's own usage bits, and below them its pool number: 0 is the default pool, 2 is
    // system memory.
    DWORD usageFlags;
    int pool;
    // Searched for as a part of the log text. Where it ends in the closing bracket, it also shows
    // that nothing more is listed, for example no dimensions after T0.
    const char* words;
};

// D3DUSAGE_WRITEONLY. A buffer with read access has to be created without it, as the last row of
// the table shows.
constexpr DWORD kWriteOnly = 8;

// Bones store one float fewer than their count, because the last weight is implied, and then four
// index bytes. With 3 bones the position fills bytes 0 to 11, two weights 12 to 19, the indices 20
// to 23 and the normal 24 to 35, so the size is 36. With 1 bone no weight is stored, and both
// offsets are 12. A transformed position takes 16 bytes and the requested normal is dropped. The
// vector row adds 3 vectors of 3 floats, 12 + 36 = 48 bytes, and has an FVF of 0.
constexpr LayoutCase kLayouts[] = {
    {"no bones", 0x10, 0, 0x2, 12, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kWriteOnly,
     0, "Static WriteOnly Hardware VideoMemory Untransformed B0 T0 )"},
    {"1 bone", 0x110, 0, 0x1006, 16, kAbsent, kAbsent, kAbsent, 12, 12, kAbsent, kAbsent, kAbsent, kWriteOnly, 0,
     "Untransformed B1 T0 )"},
    {"2 bones", 0x210, 0, 0x1008, 20, kAbsent, kAbsent, kAbsent, 12, 16, kAbsent, kAbsent, kAbsent, kWriteOnly, 0,
     "Untransformed B2 T0 )"},
    {"3 bones", 0x330, 0, 0x100A | 0x10, 36, 24, kAbsent, kAbsent, 12, 20, kAbsent, kAbsent, kAbsent, kWriteOnly, 0,
     "Untransformed B3 VertexNormal T0 )"},
    {"4 bones", 0x410, 0, 0x100C, 28, kAbsent, kAbsent, kAbsent, 12, 24, kAbsent, kAbsent, kAbsent, kWriteOnly, 0,
     "Untransformed B4 T0 )"},
    {"transformed with a normal", 0x8000000 | 0x70 | 1, 0, 0x4 | 0x40 | 0x100, 28, kAbsent, 16, kAbsent, kAbsent,
     kAbsent, kAbsent, 20, kAbsent, kWriteOnly | 0x20, 0, "Transformed D T1 2D )"},
    {"vertex-shader vectors", 0x10, (3 << 1) | (2 << 6), 0, 48, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, 12,
     kAbsent, kAbsent, kWriteOnly, 0, "Untransformed B0 T0 )"},
    {"3D and 4D sets", 0x10 | 0x40 | 0x80 | 2 | (1 << 11) | (2 << 13), 0, 0x2 | 0xC0 | 0x200 | 0x10000 | 0x80000, 48,
     kAbsent, 12, 16, kAbsent, kAbsent, kAbsent, 20, 32, kWriteOnly, 0, "Untransformed B0 D S T2 3D 4D )"},
    {"every usage bit", 0x10, 0x1 | 0x1000 | 0x2000 | 0x4000 | 0x8000, 0x2, 12, kAbsent, kAbsent, kAbsent, kAbsent,
     kAbsent, kAbsent, kAbsent, kAbsent, 0x200 | 0x100 | 0x10, 2,
     "Dynamic Read/Write NPatches Software SystemMemory Untransformed"},
};

TEST_F(D3DDeviceBufferTest, theFormatGivesTheLayoutUsageAndPool)
{
    P_D3D& driver = open();
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        verboseLines().clear();
        // No two rows share both words, so the buffer recycled by an earlier row never matches and
        // every request logs a creation.
        P_D3DDDVertexBuffer* buffer = driver.getVBManager()->request(3, P_VertexFormat(c.format, c.usage));
        EXPECT_EQ(buffer->getFVF(), c.fvf);
        EXPECT_EQ(buffer->getVertexSize(), c.size);
        EXPECT_EQ(buffer->getNormalOffset(), c.normal);
        EXPECT_EQ(buffer->getDiffuseOffset(), c.diffuse);
        EXPECT_EQ(buffer->getSpecularOffset(), c.specular);
        EXPECT_EQ(buffer->getWeightOffset(), c.weights);
        EXPECT_EQ(buffer->getMatrixIndexOffset(), c.indices);
        EXPECT_EQ(buffer->getVSVectorOffset(), c.vectors);
        EXPECT_EQ(buffer->getTextureCoordinateOffset(0), c.set0);
        EXPECT_EQ(buffer->getTextureCoordinateOffset(1), c.set1);
        const std::string text = verboseText();
        EXPECT_NE(text.find("new vertex buffer size(3) format("), std::string::npos) << text;
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
        // Rebuilds the creation line from the row, which checks size, usage bits, FVF and pool
        // together. For 3 bones it reads "vb: count:3 vsize:36 usage:8 fvf:4122 pool:0".
        char line[128];
        std::snprintf(line, sizeof line, "vb: count:3 vsize:%u usage:%u fvf:%u pool:%d\n", c.size,
                      unsigned(c.usageFlags), unsigned(c.fvf), c.pool);
        EXPECT_EQ(linesContaining(line), 1) << text;
        // Usage bit 0x2000 asks for read access, and the warning must appear for that bit alone.
        EXPECT_EQ(linesContaining("vertex buffer with read access. VERY SLOW!"), (c.usage & 0x2000) ? 1 : 0);
        driver.getVBManager()->recycle(buffer);
    }
}

// The bone field of 0x510 holds 5, one more than the four index bytes of a vertex can serve. The
// request has to throw before the pool counts the buffer, so that a refused format leaves no entry
// behind.
TEST_F(D3DDeviceBufferTest, moreThanFourBonesAreRefused)
{
    P_D3D& driver = open();
    const std::string text = messageOf<P_DriverException_TooManyBonesPerVertex>(
        [&] { driver.getVBManager()->request(3, P_VertexFormat(0x510)); });
    EXPECT_NE(text.find("5 bones"), std::string::npos) << text;
    EXPECT_EQ(driver.getVBManager()->getUsedCount(), 0);
}

// Direct3D accepts D3DLOCK_DISCARD only on dynamic buffers, and discarding would lose the contents
// a reader wants. The driver therefore passes the flag for usage bit 0x1 without 0x2000; otherwise
// it locks with flags 0 and logs the reason.
TEST_F(D3DDeviceBufferTest, locksDiscardOnlyDynamicWriteOnlyBuffers)
{
    P_D3D& driver = open();
    const struct
    {
        std::uint32_t usage;
        DWORD flags;
        // Null when the lock must log nothing at all.
        const char* message;
    } cases[] = {
        {0x1, D3DLOCK_DISCARD, nullptr},
        {0x1 | 0x2000, 0, "lock without discardcontents (reason: readaccess vertex buffer). VERY SLOW"},
        {0, 0, "lock without discardcontents (reason: no VF_DYNAMIC). VERY SLOW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usage);
        P_D3DDDVertexBuffer* buffer = driver.getVBManager()->request(4, P_VertexFormat(0x10, c.usage));
        // Creating a buffer with read access logs a slowness warning of its own, so the log is
        // emptied between creation and lock.
        verboseLines().clear();
        buffer->lock();
        EXPECT_NE(buffer->getVertexAddress(), nullptr);
        buffer->unlock();
        // The address is valid from lock to unlock only, so callers must fetch it again after each
        // lock.
        EXPECT_EQ(buffer->getVertexAddress(), nullptr);
        EXPECT_EQ(D3D8_Test::lastLockFlags(buffer->getD3DVertexBuffer()), c.flags);
        if (c.message) {
            EXPECT_EQ(linesContaining(c.message), 1) << verboseText();
        } else {
            EXPECT_TRUE(verboseLines().empty()) << verboseText();
        }
        driver.getVBManager()->recycle(buffer);
    }
}

TEST_F(D3DDeviceBufferTest, lockedElementsRoundColoursAndKeepTheLastWeightImplicit)
{
    P_D3D& driver = open();
    // The format asks for 3 bones, position, normal, both colours and one 2D texture set. The test
    // writes to the second of two vertices, so a wrong stride would show up as damage in vertex 0.
    P_D3DDDVertexBuffer* buffer = driver.getVBManager()->request(2, P_VertexFormat(0x3F0 | 1, 0x1));
    buffer->lock();
    buffer->setPosition(1, V3(1, 2, 3));
    buffer->setVertexNormal(1, V3(0, 1, 0));
    // Colours are stored as bytes: 10.6 becomes 11, 20.4 becomes 20, and 300 is held at 255
    // instead of wrapping round to 44.
    buffer->setDiffuseRGB(1, V3(10.6f, 20.4f, 300.0f));
    buffer->setAlpha(1, 127.5f);
    buffer->setSpecularRGBA(1, G_Color(1, 2, 3, 4));
    // Fog shares a byte with the specular alpha, so the order of these two calls matters: the 99.6
    // is stored as 100 and replaces the alpha of 4 written just before.
    buffer->setFog(1, 99.6f);
    buffer->setTextureCoordinate2D(1, 0, {0.5f, 0.25f});
    buffer->setWeight(1, 0, 0.25f);
    buffer->setWeight(1, 1, 0.5f);
    buffer->setWeight(1, 2, 0.9f); // the implicit one: not stored
    buffer->setMatrixIndex(1, 0, 7);
    buffer->setMatrixIndex(1, 2, 255);

    EXPECT_EQ(buffer->getPosition(1), V3(1, 2, 3));
    EXPECT_EQ(buffer->getVertexNormal(1), V3(0, 1, 0));
    EXPECT_EQ(buffer->getDiffuseRGB(1), V3(11, 20, 255)) << "rounded to nearest";
    EXPECT_EQ(buffer->getAlpha(1), 128.0f);
    EXPECT_EQ(buffer->getSpecularRGBA(1), G_Color(1, 2, 3, 100)) << "fog is the specular alpha";
    EXPECT_EQ(buffer->getTextureCoordinate2D(1, 0), M_Vector2Template<float>(0.5f, 0.25f));
    EXPECT_EQ(buffer->getWeight(1, 0), 0.25f);
    EXPECT_EQ(buffer->getWeight(1, 1), 0.5f);
    // Worked out on reading as 1 - 0.25 - 0.5, so the 0.9 passed above has no effect.
    EXPECT_EQ(buffer->getWeight(1, 2), 0.25f) << "1 minus the stored weights";
    EXPECT_EQ(buffer->getMatrixIndex(1, 0), 7);
    // Index 1 is never written. This 0, like the zero position of vertex 0 below, is what the new
    // buffer held from the start.
    EXPECT_EQ(buffer->getMatrixIndex(1, 1), 0);
    EXPECT_EQ(buffer->getMatrixIndex(1, 2), 255);
    EXPECT_EQ(buffer->getPosition(0), V3(0, 0, 0)) << "vertex 1 wrote nothing into vertex 0";
    buffer->unlock();
    driver.getVBManager()->recycle(buffer);
}

// Three idle buffers of one format, one of another.
void fillPool(P_D3DVertexBufferManager& pool, std::vector<P_D3DDDVertexBuffer*>& made)
{
    // The caller's list keeps this creation order: 256, 64, 128, then the 128 of the other format.
    // The pool still owns the buffers, so the pointers must not be used after deleteAll.
    for (unsigned capacity : {256u, 64u, 128u}) {
        made.push_back(pool.request(capacity, P_VertexFormat(0x50)));
    }
    made.push_back(pool.request(128, P_VertexFormat(0x52)));
    // Recycling waits until all four exist. Done inside the loop above, it would let the request
    // for 64 take the idle 256 instead of making a buffer.
    for (P_D3DDDVertexBuffer* buffer : made) {
        pool.recycle(buffer);
    }
}

TEST_F(D3DDeviceBufferTest, thePoolHandsOutTheSmallestIdleBufferThatFits)
{
    P_D3D& driver = open();
    P_D3DVertexBufferManager& pool = *driver.getVBManager();
    std::vector<P_D3DDDVertexBuffer*> made;
    fillPool(pool, made);
    EXPECT_EQ(pool.getFreeCount(), 4);
    EXPECT_EQ(pool.getUsedCount(), 0);

    // The rows share one pool and nothing is recycled between them, so each depends on those
    // before it. Format 0x50 starts with idle sizes 64, 128 and 256: the first request for 100
    // takes the 128, the second finds only the 256 large enough, and the request for 64 takes the
    // last one. After that even a single vertex needs a new buffer.
    const struct
    {
        const char* name;
        unsigned count;
        // Both words must match. Format 0x52 with usage 0x1 leaves the idle 128 of plain 0x52
        // untouched, and the last row then gets it.
        P_VertexFormat format;
        P_D3DDDVertexBuffer* expected; // null: a new buffer
    } cases[] = {
        {"100 takes the 128", 100, P_VertexFormat(0x50), made[2]},
        {"the next 100 takes the 256", 100, P_VertexFormat(0x50), made[0]},
        {"64 fits exactly", 64, P_VertexFormat(0x50), made[1]},
        {"none left of that format", 1, P_VertexFormat(0x50), nullptr},
        {"another usage word is another format", 1, P_VertexFormat(0x52, 0x1), nullptr},
        {"the other format's own", 128, P_VertexFormat(0x52), made[3]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        verboseLines().clear();
        P_D3DDDVertexBuffer* buffer = pool.request(c.count, c.format);
        if (c.expected) {
            EXPECT_EQ(buffer, c.expected);
            // Only a creation is logged, so this message tells a new buffer from a reused one.
            EXPECT_EQ(linesContaining("P_D3DVertexBufferManager::request - "), 0);
        } else {
            EXPECT_EQ(std::find(made.begin(), made.end(), buffer), made.end());
            // A new buffer gets exactly the requested capacity, with no rounding up.
            EXPECT_EQ(buffer->getCapacity(), c.count);
            EXPECT_EQ(linesContaining("P_D3DVertexBufferManager::request - "), 1);
        }
        EXPECT_EQ(buffer->getFormat(), c.format);
    }
    // Four reused buffers and two new ones.
    EXPECT_EQ(pool.getUsedCount(), 6);
    EXPECT_EQ(pool.getFreeCount(), 0);
    pool.deleteAll();
    EXPECT_EQ(pool.getUsedCount(), 0);
}

TEST_F(D3DDeviceBufferTest, equalCapacitiesGoFirstInFirstOutAndZeroMakesAnEmptyBuffer)
{
    P_D3D& driver = open();
    P_D3DVertexBufferManager& pool = *driver.getVBManager();
    const P_VertexFormat format(0x10, 0x1);
    P_D3DDDVertexBuffer* a = pool.request(32, format);
    P_D3DDDVertexBuffer* b = pool.request(32, format);
    // Recycled in the reverse of the creation order, so that the result shows which of the two
    // orders decides.
    pool.recycle(b);
    pool.recycle(a);
    pool.recycle(a); // a second recycle of the same buffer changes nothing
    EXPECT_EQ(pool.getFreeCount(), 2);
    EXPECT_EQ(pool.request(20, format), b) << "recycled first, handed out first";
    EXPECT_EQ(pool.request(20, format), a);

    pool.recycle(a);
    P_D3DDDVertexBuffer* empty = pool.request(0, format);
    EXPECT_NE(empty, a) << "0 never matches an idle buffer";
    EXPECT_EQ(empty->getCapacity(), 0u);
    // An empty buffer can be locked and unlocked like any other, so a caller needs no special case
    // for zero vertices.
    empty->lock();
    empty->unlock();
    // In use are b and the empty buffer, while a is the idle one.
    EXPECT_EQ(pool.getUsedCount(), 2);
    EXPECT_EQ(pool.getFreeCount(), 1);
    pool.deleteAll();
}

TEST_F(D3DDeviceBufferTest, theDumpListsIdleBuffersByFormatThenTheUsedOnes)
{
    P_D3D& driver = open();
    P_D3DVertexBufferManager& pool = *driver.getVBManager();
    std::vector<P_D3DDDVertexBuffer*> made;
    fillPool(pool, made);
    // Neither format is in the pool yet, so both requests create a buffer that stays in use. The
    // usage word holds the vector count from bit 1 and a width code from bit 6, where 1 stands for
    // two floats; 2 and 1 therefore print as "Vector2s 2".
    pool.request(10, P_VertexFormat(0x8000000 | 0x50 | 1 | (1 << 11), 0x2000 | 0x4000 | 0x8000 | (2 << 1) | (1 << 6)));
    pool.request(5, P_VertexFormat(0x230 | 2 | (2 << 13)));
    verboseLines().clear();
    pool.dump();
    const std::string text = verboseText();
    // A used buffer prints its format and capacity on one line, while an idle group prints the
    // format once and then one capacity per line.
    EXPECT_NE(text.find("format SysMem Software Read/Write Transformed Diffuse Textures 1 3D Vector2s 2   10\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("format VidMem Hardware Write only Untransformed VertexNormal Bones 2 Textures 2 2D 4D   5\n"),
              std::string::npos)
        << text;
    // The idle groups come first, by format, each by capacity; the used buffers follow in no fixed order.
    const std::string idle = "free vertex buffer dump\n"
                             "format VidMem Hardware Write only Untransformed Diffuse Textures 0 \n"
                             "  64\n"
                             "  128\n"
                             "  256\n"
                             "format VidMem Hardware Write only Untransformed Diffuse Textures 2 2D 2D \n"
                             "  128\n";
    // The capacities come out ascending although they were created as 256, 64, 128.
    EXPECT_EQ(text.substr(0, idle.size()), idle);

    P_D3DIndexBufferManager& indices = *driver.getIBManager();
    // The two format words differ, so the second request cannot take the first buffer and the dump
    // shows two groups, even though it prints both simply as Indices.
    indices.recycle(indices.request(6, P_VertexFormat(1)));
    indices.recycle(indices.request(6, P_VertexFormat(0x8000001, 0x2000)));
    indices.request(8, P_VertexFormat(1)); // too large for the idle ones
    verboseLines().clear();
    indices.dump();
    // With a single buffer in use there is no open order, so the whole text can be compared.
    EXPECT_EQ(verboseText(), "free index buffer dump\n"
                             "format Indices \n"
                             "  6\n"
                             "format Indices \n"
                             "  6\n"
                             "format Indices   8\n");
    indices.deleteAll();
    pool.deleteAll();
}

// Two meshes with device copies: what the out-of-memory loop may free.
class D3DOutOfMemoryTest : public D3DDeviceBufferTest
{
protected:
    // Gives both meshes a device copy of their vertices. This has to happen before the failures
    // are switched on, because those copies are what the driver gives up when an allocation fails.
    void makeMeshes()
    {
        P_CPUDriver* cpu = P_CPUDriver::getD3DCPUDriver();
        for (int i = 0; i < 2; ++i) {
            m_meshes.emplace_back(cpu->createTriangleMesh(P_VertexFormat(0x10)));
            m_meshes.back()->allocate(1, 3, false);
            m_meshes.back()->getVertexBuffer()->validateDeviceDependent(P_VertexFormat(0xFFFFFFFF, 0xFFFFFFFF), 0);
        }
    }
    // The meshes hold device copies, so they go before the base fixture tears down. Left to the
    // member's destructor, they would outlive that step.
    void TearDown() override
    {
        m_meshes.clear();
        D3DDeviceBufferTest::TearDown();
    }

    std::vector<std::unique_ptr<P_TriangleMesh>> m_meshes;
};

struct OutOfMemoryCase
{
    const char* name;
    bool indexBuffer;
    // How many allocations in a row fail, beginning with the next one.
    unsigned failures;
    HRESULT result;
    int freed;
    bool cleared;
    const char* thrown; // null: the creation succeeded in the end
};

// After each failure the driver gives up one thing and tries again: one mesh, the other mesh, then
// the texture memory. Three failures are therefore survived by the fourth attempt, while a fourth
// failure finds nothing left and throws. The result code does not alter this order; it only
// selects the type and text of the exception. Index buffers go through the same steps, and with
// two failures they recover before the texture memory is touched.
constexpr OutOfMemoryCase kOutOfMemoryCases[] = {
    {"one failure frees one primitive", false, 1, D3DERR_OUTOFVIDEOMEMORY, 1, false, nullptr},
    {"the texture memory is cleared once", false, 3, D3DERR_OUTOFVIDEOMEMORY, 2, true, nullptr},
    {"out of video memory", false, 4, D3DERR_OUTOFVIDEOMEMORY, 2, true,
     "Out of video memory in Vertex Buffer creation"},
    {"out of memory", false, 4, E_OUTOFMEMORY, 2, true, "Out of memory in Vertex Buffer creation"},
    {"index buffer, out of video memory", true, 4, D3DERR_OUTOFVIDEOMEMORY, 2, true,
     "Out of video memory in Index Buffer creation"},
    {"index buffer, out of memory", true, 4, E_OUTOFMEMORY, 2, true, "Out of memory in Index Buffer creation"},
    {"index buffer, recovered", true, 2, E_OUTOFMEMORY, 2, false, nullptr},
};

TEST_F(D3DOutOfMemoryTest, primitivesAreFreedOneAtATimeThenTextureMemoryOnceThenItFails)
{
    P_D3D& driver = open();
    for (const OutOfMemoryCase& c : kOutOfMemoryCases) {
        SCOPED_TRACE(c.name);
        makeMeshes();
        verboseLines().clear();
        D3D8_Test::failAllocations(0, c.failures, c.result);
        std::string thrown;
        // The driver throws pointers, so the handlers catch pointer types. Each also checks that
        // its type belongs to the injected result code.
        try {
            if (c.indexBuffer) {
                driver.getIBManager()->request(8, P_VertexFormat(1));
            } else {
                driver.getVBManager()->request(8, P_VertexFormat(0x10));
            }
        } catch (P_DriverException_OutOfVideoMemory* e) {
            thrown = e->getErrorMessage();
            EXPECT_EQ(c.result, D3DERR_OUTOFVIDEOMEMORY);
        } catch (P_DriverException_OutOfMemory* e) {
            thrown = e->getErrorMessage();
            EXPECT_EQ(c.result, E_OUTOFMEMORY);
        }
        // Ends the injected failures, because the next row has to create its device copies without
        // any.
        D3D8_Test::resetFaults();
        EXPECT_EQ(thrown, c.thrown ? c.thrown : "");
        EXPECT_EQ(linesContaining("out of video memory, freeing vertex/index buffers\n"), c.freed);
        EXPECT_EQ(linesContaining("out of video memory, clearing texture memory\n"), c.cleared ? 1 : 0);
        EXPECT_EQ(linesContaining("out of video memory, no resources to free, failing\n"), c.thrown ? 1 : 0);
        int stillOnDevice = 0;
        for (const auto& mesh : m_meshes) {
            stillOnDevice += mesh->getVertexBuffer()->isDeviceDependentValidated();
        }
        EXPECT_EQ(stillOnDevice, 2 - c.freed);
        // Counts only what the pools handed out. In the first row one mesh is still on the device
        // and the sum is nevertheless 1, for the requested buffer alone.
        EXPECT_EQ(driver.getVBManager()->getUsedCount() + driver.getIBManager()->getUsedCount(), c.thrown ? 0 : 1);
        // Both pools are emptied so that the next row counts from zero.
        driver.getVBManager()->deleteAll();
        driver.getIBManager()->deleteAll();
        m_meshes.clear();
    }
}

// Two different bits are at work. The word Dynamic in the creation message follows bit 27 of the
// format, while the discard flag of the lock follows usage bit 0x1, and read access (0x2000)
// suppresses the discard as it does for vertex buffers.
TEST_F(D3DDeviceBufferTest, indexBuffersTakeDynamicFromTheFormatAndDiscardFromTheUsage)
{
    P_D3D& driver = open();
    P_D3DIndexBufferManager& pool = *driver.getIBManager();
    const struct
    {
        const char* name;
        P_VertexFormat format;
        const char* words;
        DWORD lockFlags;
    } cases[] = {
        {"bit 27 without the dynamic usage bit", P_VertexFormat(0x8000001, 0x2000),
         "new index buffer size(4) format(Dynamic Read/Write Hardware VideoMemory )\n", 0},
        {"the dynamic usage bit without read access", P_VertexFormat(1, 0x1),
         "new index buffer size(4) format(Static WriteOnly Hardware VideoMemory )\n", D3DLOCK_DISCARD},
        {"dynamic usage with read access", P_VertexFormat(1, 0x1 | 0x2000 | 0xC000),
         "new index buffer size(4) format(Static Read/Write Software SystemMemory )\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        verboseLines().clear();
        P_D3DDDIndexBuffer* buffer = pool.request(4, c.format);
        // The whole log is compared, so read access on an index buffer must not add the warning
        // that vertex buffers give.
        EXPECT_EQ(verboseText(), std::string("P_D3DIndexBufferManager::request - ") + c.words);
        buffer->lock();
        // The last slot of four gets the largest 16-bit index, which must not come back as -1.
        buffer->setIndex(3, 65535);
        buffer->setIndex(0, 7);
        EXPECT_EQ(buffer->getIndex(3), 65535) << "zero-extended";
        EXPECT_EQ(buffer->getIndexAddress()[0], 7);
        buffer->unlock();
        EXPECT_EQ(buffer->getIndexAddress(), nullptr);
        EXPECT_EQ(D3D8_Test::lastLockFlags(buffer->getD3DIndexBuffer()), c.lockFlags);
        pool.recycle(buffer);
    }

    // Reallocation keeps the first indices, bounded by both sizes.
    P_D3DDDIndexBuffer* buffer = pool.request(4, P_VertexFormat(1));
    buffer->lock();
    for (unsigned i = 0; i < 4; ++i) {
        buffer->setIndex(i, int(100 + i));
    }
    buffer->unlock();
    // Keeps 3 of the 4 indices and grows to 10. The buffer is unlocked first, and its Direct3D
    // object is fetched again afterwards, since a Direct3D 8 buffer cannot change its size in
    // place.
    buffer->reallocate(3, 10, P_VertexFormat(1));
    BYTE* bytes = nullptr;
    ASSERT_EQ(buffer->getD3DIndexBuffer()->Lock(0, 0, &bytes, D3DLOCK_READONLY), D3D_OK);
    const auto* indices = reinterpret_cast<const std::uint16_t*>(bytes);
    EXPECT_EQ(indices[0], 100);
    EXPECT_EQ(indices[2], 102);
    buffer->getD3DIndexBuffer()->Unlock();
    pool.deleteAll();
}

} // namespace
