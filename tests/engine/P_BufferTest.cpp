#include "P_Buffer.h"
#include "P_VertexFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A vertex buffer whose storage is only counted: what the engine's bookkeeping asks of a driver's buffer.
class CountingBuffer final : public P_VertexBuffer
{
public:
    CountingBuffer() : P_VertexBuffer(nullptr) {}
    // The base class asks this before it fills, so freeing the device copy is enough to make the
    // next validation fill it again.
    bool isDeviceDependentValidated() override { return deviceFilled; }
    void alloc(unsigned count, const P_VertexFormat&) override { allocated.push_back(count); }
    void reallocate(unsigned newCount, unsigned keepCount, const P_VertexFormat&) override
    {
        reallocated.push_back({newCount, keepCount});
    }
    void dealloc() override { ++deallocs; }
    void copy(P_Buffer*, unsigned) override {}
    void internalLock() override { ++locks; }
    void internalUnlock() override { ++unlocks; }
    void allocDeviceDependent() override
    {
        ++fills;
        // Read during the fill, because the test checks that the processing bits are already in
        // the format at that moment.
        fillUsage = getFormat().getUsage();
        deviceFilled = true;
    }
    void deallocDeviceDependent() override
    {
        ++frees;
        deviceFilled = false;
    }
    // Stores no position and only marks the element as changed, which is what makes the next
    // validation refill.
    void setPosition(unsigned, const M_Vector3Template<float>&) override { addChange(P_VertexFormat::VF_POSITION); }

    std::vector<unsigned> allocated;
    std::vector<std::pair<unsigned, unsigned>> reallocated;
    int deallocs = 0, locks = 0, unlocks = 0, fills = 0, frees = 0;
    std::uint32_t fillUsage = 0;
    bool deviceFilled = false;
};

const P_VertexFormat kAllOnes(0xFFFFFFFF, 0xFFFFFFFF);

TEST(PBufferTest, constructAndDestructSizeTheStorage)
{
    CountingBuffer buffer;
    buffer.construct(100, P_VertexFormat(0x52, P_VertexFormat::VF_DYNAMIC));
    EXPECT_EQ(buffer.allocated, std::vector<unsigned>{100});
    EXPECT_EQ(buffer.getCapacity(), 100u);
    EXPECT_TRUE(buffer.isAllocated());
    buffer.setUsedCount(150);
    EXPECT_EQ(buffer.getUsedCount(), 100u) << "never beyond the capacity";

    // The request to keep 1000 elements is cut to the new size of 40, and the used count drops
    // from 100 to 40 with it.
    buffer.resize(40, 1000);
    ASSERT_EQ(buffer.reallocated.size(), 1u);
    EXPECT_EQ(buffer.reallocated[0], (std::pair<unsigned, unsigned>{40, 40})) << "keeps no more than fits";
    EXPECT_EQ(buffer.getUsedCount(), 40u);

    buffer.destruct();
    EXPECT_EQ(buffer.deallocs, 1);
    EXPECT_FALSE(buffer.isAllocated());
    EXPECT_EQ(buffer.getCapacity(), 0u);
    buffer.destruct();
    EXPECT_EQ(buffer.deallocs, 1) << "twice is once";
}

TEST(PBufferTest, nestedLocksReachTheDriverOnce)
{
    CountingBuffer buffer;
    buffer.lock();
    buffer.lock();
    buffer.unlock();
    EXPECT_TRUE(buffer.isLocked());
    buffer.unlock();
    // One unlock more than there were locks. It must be ignored: the driver still sees a single
    // unlock and the buffer stays unlocked.
    buffer.unlock();
    EXPECT_EQ(buffer.locks, 1);
    EXPECT_EQ(buffer.unlocks, 1);
    EXPECT_FALSE(buffer.isLocked());
}

TEST(PBufferTest, theDeviceCopyIsRefilledOnlyWhenSomethingChanged)
{
    CountingBuffer buffer;
    buffer.construct(10, P_VertexFormat(0x10));
    buffer.validateDeviceDependent(kAllOnes, 0);
    EXPECT_EQ(buffer.fills, 1) << "first use";
    buffer.validateDeviceDependent(kAllOnes, 0);
    EXPECT_EQ(buffer.fills, 1) << "nothing changed";

    buffer.setPosition(3, {1, 2, 3});
    buffer.validateDeviceDependent(kAllOnes, 0);
    EXPECT_EQ(buffer.fills, 2) << "an element changed";
    EXPECT_EQ(buffer.getChangeMask(), P_VertexFormat()) << "the change mask is cleared by the fill";

    // No vertex has changed here. The processing bits differ from those of the last fill, and that
    // alone makes the copy stale.
    buffer.validateDeviceDependent(kAllOnes, P_VertexFormat::VF_SOFTWARE);
    EXPECT_EQ(buffer.fills, 3) << "other processing bits";
    EXPECT_EQ(buffer.fillUsage & P_VertexFormat::VF_SOFTWARE, P_VertexFormat::VF_SOFTWARE)
        << "the fill sees the processing bits in the buffer's format";
    buffer.validateDeviceDependent(P_VertexFormat(1, 0), P_VertexFormat::VF_SOFTWARE);
    EXPECT_EQ(buffer.fills, 4) << "another mask";

    buffer.invalidateDeviceDependent();
    EXPECT_EQ(buffer.frees, 1);
    buffer.validateDeviceDependent(P_VertexFormat(1, 0), P_VertexFormat::VF_SOFTWARE);
    EXPECT_EQ(buffer.fills, 5) << "stale after invalidation";

    // Mask and bits are the same as in the call before, so only this mark can cause the sixth
    // fill.
    buffer.setValidationInvalid();
    buffer.validateDeviceDependent(P_VertexFormat(1, 0), P_VertexFormat::VF_SOFTWARE);
    EXPECT_EQ(buffer.fills, 6);
}

TEST(PBufferTest, theListHoldsEveryBufferUntilItIsDeleted)
{
    // Compares addresses along the list and never looks into the wanted buffer.
    auto contains = [](const P_Buffer* wanted) {
        for (P_Buffer* b = P_Buffer::getFirstBuffer(); b; b = P_Buffer::getNextBuffer(b)) {
            if (b == wanted) {
                return true;
            }
        }
        return false;
    };
    // Neither buffer is given any storage, so being listed depends on the object's lifetime and
    // not on construct.
    auto* a = new CountingBuffer;
    CountingBuffer b;
    EXPECT_TRUE(contains(a));
    EXPECT_TRUE(contains(&b));
    delete a;
    EXPECT_FALSE(contains(a));
    EXPECT_TRUE(contains(&b));
}

TEST(PBufferTest, engineElementDefaultsAnswerZero)
{
    CountingBuffer buffer;
    P_VertexBuffer& base = buffer;
    base.setDiffuseRGBA(0, G_Color(1, 2, 3, 4));
    EXPECT_EQ(base.getDiffuseRGBA(0), G_Color(0, 0, 0, 0));
    EXPECT_EQ(base.getTransformedPosition(0).w, 0.0f);
    EXPECT_EQ(base.getVSVector1(0, 0), 0.0f);
}

} // namespace
