/*
 * Checks the pools that hand out object numbers per class, and the class and object names that go
 * with them. A pool is a single instance per class that outlives a test, so numbers taken in a
 * test are given back before it ends. A freed number waits in line until the pool's reuse delay
 * has passed; if no number is ready, the pool doubles. The fixture installs a clock that the tests
 * move by hand, so an hour's delay takes no real time. Object names are shared by all pools and
 * compared without regard to case.
 */
#include "messages/X_ObjectIDImplementation.h"

#include <gtest/gtest.h>

#include <vector>

// Each test uses classes of its own, since pools live for the whole run.
struct IDGrowthObject
{
};
struct IDReuseObject
{
};
struct IDNamedObject
{
};
struct IDOtherNamedObject
{
};
struct IDReleaseObject
{
};
struct IDFirstClass
{
};
struct IDSecondClass
{
};
struct IDFreeTwiceObject
{
};
struct IDShortDelayObject
{
};
struct IDHourDelayObject
{
};

namespace {
// Time stands still until a test writes to m_now, so ages of freed numbers are exact and do not
// depend on how fast the test runs.
class ManualObjectIDTimer final : public X_ObjectIDTimer
{
public:
    float getTime() const override { return m_now; }
    float m_now = 100.0f;
};

// Every test runs on a clock it moves itself.
class XObjectIDImplementationTest : public ::testing::Test
{
protected:
    void SetUp() override { X_ObjectIDImplementationBase::setTimer(&m_timer); }
    // The clock is a member of the fixture and is destroyed with it, while the pools live on.
    // Without this call they would keep a pointer to a dead timer.
    void TearDown() override { X_ObjectIDImplementationBase::setTimer(nullptr); }

    ManualObjectIDTimer m_timer;
};

TEST_F(XObjectIDImplementationTest, numbersCountUpAndThe33rdObjectDoublesThePool)
{
    auto& pool = X_ObjectIDImplementation<IDGrowthObject>::instance();
    // Sized once at the start because the pool keeps pointers to the elements, and a vector that
    // grew would move them.
    std::vector<IDGrowthObject> objects(33);
    for (int i = 0; i < 33; ++i) {
        const X_ObjectID id = pool.allocateID(&objects[i]);
        EXPECT_EQ(id.getObjectNumber(), i);
        EXPECT_EQ(id.getClassID(), pool.getRegisteredClassID());
    }
    // The pool starts with room for 32, so numbers 0 to 31 fill it and number 32 doubles it to 64.
    EXPECT_EQ(pool.getCapacity(), 64);
    EXPECT_EQ(pool.getObjectCount(), 33);
    EXPECT_EQ(pool.getObject(32), &objects[32]);
    // Valid numbers run from 0 to 63, which makes 64 the first one outside.
    EXPECT_EQ(pool.getEntry(64), nullptr) << "outside the pool";
    EXPECT_EQ(pool.getEntry(-1), nullptr);
    pool.releaseAll();
}

TEST_F(XObjectIDImplementationTest, aFreedNumberWaitsAnHourThenOldestFreedComesFirst)
{
    auto& pool = X_ObjectIDImplementation<IDReuseObject>::instance();
    std::vector<IDReuseObject> objects(40);
    std::vector<X_ObjectID> ids;
    // Fills the initial capacity completely, so that the next number has to come from a freed slot
    // or from growth.
    for (int i = 0; i < 32; ++i) {
        ids.push_back(pool.allocateID(&objects[i]));
    }
    // Number 5 is freed before number 3, so taking the oldest gives another result than taking the
    // lowest. It is freed at 100 on the clock and number 3 at 101.
    pool.freeID(ids[5]);
    m_timer.m_now += 1.0f;
    pool.freeID(ids[3]);
    EXPECT_FALSE(pool.isAlive(ids[5]));
    EXPECT_EQ(pool.getObject(5), nullptr);

    m_timer.m_now += 1.0f;
    EXPECT_EQ(pool.allocateID(&objects[32]).getObjectNumber(), 32) << "too young to reuse: the pool grows";
    EXPECT_EQ(pool.getCapacity(), 64);

    // The clock now shows 3702, which makes the freed numbers 3602 and 3601 seconds old, both past
    // the hour.
    m_timer.m_now += 3600.0f;
    // The new half comes first: it was never used.
    for (int i = 33; i < 64; ++i) {
        // One object stands behind all 31 of these numbers, which the pool accepts: it tracks
        // numbers and does not look for repeated pointers.
        EXPECT_EQ(pool.allocateID(&objects[0]).getObjectNumber(), i);
    }
    EXPECT_EQ(pool.allocateID(&objects[33]).getObjectNumber(), 5) << "freed first, reused first";
    EXPECT_EQ(pool.allocateID(&objects[34]).getObjectNumber(), 3);
    // An unchanged capacity shows that the last two numbers were reused and not gained by growth.
    EXPECT_EQ(pool.getCapacity(), 64);
    EXPECT_EQ(pool.getObject(5), &objects[33]);
    pool.releaseAll();
}

TEST_F(XObjectIDImplementationTest, aPoolWithAReuseDelayOfItsOwnReusesAfterItWhileOthersKeepTheHour)
{
    auto& shortDelay = X_ObjectIDImplementation<IDShortDelayObject>::instance();
    auto& hourDelay = X_ObjectIDImplementation<IDHourDelayObject>::instance();
    // The delay belongs to this one pool. The other is treated the same below but keeps its
    // default.
    shortDelay.setReuseDelay(1.0f);
    std::vector<IDShortDelayObject> shortObjects(33);
    std::vector<IDHourDelayObject> hourObjects(33);
    std::vector<X_ObjectID> shortIDs;
    std::vector<X_ObjectID> hourIDs;
    for (int i = 0; i < 32; ++i) {
        shortIDs.push_back(shortDelay.allocateID(&shortObjects[i]));
        hourIDs.push_back(hourDelay.allocateID(&hourObjects[i]));
    }
    shortDelay.freeID(shortIDs[7]);
    hourDelay.freeID(hourIDs[7]);
    // Number 7 is now exactly one second old, and an age equal to the delay is enough for reuse.
    m_timer.m_now += 1.0f;
    EXPECT_EQ(shortDelay.allocateID(&shortObjects[32]).getObjectNumber(), 7) << "a second later it comes back";
    EXPECT_EQ(hourDelay.allocateID(&hourObjects[32]).getObjectNumber(), 32) << "the hour has not passed: it grows";
    shortDelay.releaseAll();
    hourDelay.releaseAll();
}

TEST_F(XObjectIDImplementationTest, freeingTwiceOrOutOfRangeLeavesTheFreeListIntact)
{
    auto& pool = X_ObjectIDImplementation<IDFreeTwiceObject>::instance();
    IDFreeTwiceObject a, b;
    const X_ObjectID first = pool.allocateID(&a);
    pool.freeID(first);
    pool.freeID(first);
    // Number 999 lies outside the pool of 32, and the default ID on the next line is not valid at
    // all. Both have to be ignored.
    pool.freeID(X_ObjectID(first.getClassID(), 999));
    pool.freeID(X_ObjectID());
    EXPECT_EQ(pool.getObjectCount(), 0);

    // A number on the free list twice would be handed out twice: two live objects, one number.
    m_timer.m_now += 7200.0f;
    std::vector<int> numbers;
    // Allocating 64 numbers uses up the first 32, the freed one among them, and goes on into the
    // doubled half. A number listed twice would therefore turn up twice.
    for (int i = 0; i < 64; ++i) {
        numbers.push_back(pool.allocateID(&b).getObjectNumber());
    }
    // Sorting brings equal numbers side by side, where adjacent_find can see them.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    pool.releaseAll();
}

TEST_F(XObjectIDImplementationTest, globalNamesAreUniqueRegardlessOfCaseAndGoWithTheirObject)
{
    auto& pool = X_ObjectIDImplementation<IDNamedObject>::instance();
    auto& other = X_ObjectIDImplementation<IDOtherNamedObject>::instance();
    IDNamedObject a;
    IDOtherNamedObject b;
    const X_ObjectID idA = pool.allocateID(&a);
    const X_ObjectID idB = other.allocateID(&b);
    pool.setName(idA.getObjectNumber(), "Gate_North");
    // The name is already taken by an object of another class, in another spelling of the same
    // letters.
    other.setName(idB.getObjectNumber(), "GATE_NORTH");

    X_ObjectID found;
    ASSERT_TRUE(X_ObjectIDImplementationBase::getObjectID("gate_north", found));
    EXPECT_EQ(found, idA) << "the first object keeps the name";
    EXPECT_EQ(X_ObjectIDImplementationBase::getObjectName(idB), nullptr) << "the second stays unnamed";
    EXPECT_STREQ(X_ObjectIDImplementationBase::getObjectName(idA), "Gate_North");
    const std::string number = ":" + std::to_string(idA.getObjectNumber());
    // A named object is described as its quoted name, an equals sign and class:number. Once the
    // name is gone, class:number remains, as checked after the free below.
    EXPECT_EQ(idA.describe(), "'Gate_North'=" + std::to_string(idA.getClassID()) + number);

    pool.freeID(idA);
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("Gate_North", found));
    EXPECT_EQ(idA.describe(), std::to_string(idA.getClassID()) + number);

    other.setName(idB.getObjectNumber(), "gate_north");
    ASSERT_TRUE(X_ObjectIDImplementationBase::getObjectID("Gate_North", found));
    EXPECT_EQ(found, idB) << "a freed name can be taken again";
    other.setName(idB.getObjectNumber(), "Renamed");
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("gate_north", found)) << "renaming drops the old name";
    other.releaseAll();
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("Renamed", found));
}

TEST_F(XObjectIDImplementationTest, releaseAllFreesEveryNumberAndStartsAgainAtZero)
{
    auto& pool = X_ObjectIDImplementation<IDReleaseObject>::instance();
    IDReleaseObject objects[3];
    for (IDReleaseObject& o : objects) {
        pool.allocateID(&o);
    }
    pool.setName(1, "ReleasedByAll");
    pool.releaseAll();
    EXPECT_EQ(pool.getObjectCount(), 0);
    X_ObjectID found;
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("ReleasedByAll", found));
    // The clock has not moved since the release, so a number still waiting for its delay could not
    // come back here.
    EXPECT_EQ(pool.allocateID(&objects[0]).getObjectNumber(), 0) << "no reuse delay after releaseAll";
    pool.releaseAll();
}

TEST_F(XObjectIDImplementationTest, classesTakeConsecutiveIDsInRegistrationOrder)
{
    // The two classes have to be asked for in this order, with no other class registered in
    // between, or the IDs would not be neighbours.
    const int first = X_ObjectIDImplementation<IDFirstClass>::getClassID();
    const int second = X_ObjectIDImplementation<IDSecondClass>::getClassID();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(X_ObjectIDImplementation<IDFirstClass>::instance().registerClass("Another"), first)
        << "a second registration changes nothing";

    int found = -1;
    // Class names are matched regardless of case too, while the lookup by ID returns the
    // registered spelling.
    ASSERT_TRUE(X_ObjectIDImplementationBase::getClassID("idsecondclass", found));
    EXPECT_EQ(found, second);
    EXPECT_STREQ(X_ObjectIDImplementationBase::lookupClassName(first), "IDFirstClass");
    EXPECT_FALSE(X_ObjectIDImplementationBase::getClassID("NoSuchClass", found));
    // A negative ID has to give null and must not be used as an index.
    EXPECT_EQ(X_ObjectIDImplementationBase::lookupClassName(-5), nullptr);
}

TEST(XObjectIDTest, validityOrderAndText)
{
    EXPECT_FALSE(X_ObjectID().isValid());
    // Both parts count: a valid class with the number -1 is still no object, whereas 0:0 is one,
    // so zero cannot serve as a mark for none.
    EXPECT_FALSE(X_ObjectID(3, -1).isValid());
    EXPECT_TRUE(X_ObjectID(0, 0).isValid());
    // The number decides just between objects of one class, so 1:9 comes before 2:0.
    EXPECT_LT(X_ObjectID(1, 9), X_ObjectID(2, 0)) << "class first";
    EXPECT_LT(X_ObjectID(2, 0), X_ObjectID(2, 1));
    X_ObjectID id(4, 5);
    id.invalidate();
    EXPECT_EQ(id, X_ObjectID());
    EXPECT_EQ(X_ObjectID(-1, -1).describe(), "-1:-1");
}
} // namespace
