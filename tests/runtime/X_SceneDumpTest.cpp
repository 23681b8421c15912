#include "runtime/X_SceneDump.h"

#include "messages/X_Dump.h"

#include "P_BaseObject.h"
#include "P_Camera.h"
#include "P_Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class SceneDumpDumpSink final : public X_VerboseObjectInterface
{
public:
    SceneDumpDumpSink() { X_Dump::setSink(this); }
    ~SceneDumpDumpSink() override { X_Dump::setSink(nullptr); }
    void print(const char* text) override { m_text += text; }
    std::string take()
    {
        std::string t;
        t.swap(m_text);
        return t;
    }
    std::string m_text;
};

const std::string kRule(65, '-');

// Two scenes: a camera with a child object in the first, one object in the second.
class XSceneDumpTest : public ::testing::Test
{
protected:
    XSceneDumpTest()
    {
        camera.setName("eye");
        lamp.setName("lamp");
        crate.setName("crate");
        camera.addTo(&world);
        lamp.addTo(&camera);
        crate.addTo(&sky);
    }
    // One rendered frame of both scenes at the given time.
    void frame(float time)
    {
        dump.beginFrame(X_TimeUpdate(0.02f, time, 1.0f));
        dump.recordScene(0, world);
        dump.recordScene(1, sky);
        dump.endFrame();
    }

    SceneDumpDumpSink sink;
    P_Scene world;
    P_Scene sky;
    P_Camera camera;
    P_BaseObject lamp;
    P_BaseObject crate;
    X_SceneDump dump;
};

TEST_F(XSceneDumpTest, printsChangedScenesOnlyAndCountsOnlyFramesThatPrinted)
{
    dump.setFramesToPrint(3);
    frame(1.5f);
    EXPECT_EQ(sink.take(), "Scene: 0\n    P_Camera: eye\n      P_BaseObject: lamp\n"
                           "Scene: 1\n    P_BaseObject: crate\n" +
                               kRule + " 1.500\n\n");
    EXPECT_EQ(dump.getFramesLeft(), 2);

    // Nothing changed: nothing printed, and the frame does not count.
    frame(1.52f);
    EXPECT_EQ(sink.take(), "");
    EXPECT_EQ(dump.getFramesLeft(), 2);

    // Only the changed scene is printed again; a replaced object at the same place is a change too.
    P_BaseObject other;
    other.setName("barrel");
    crate.remove();
    other.addTo(&sky);
    frame(2.0f);
    EXPECT_EQ(sink.take(), "Scene: 1\n    P_BaseObject: barrel\n" + kRule + " 2.000\n\n");

    lamp.remove();
    frame(2.25f);
    EXPECT_EQ(sink.take(), "Scene: 0\n    P_Camera: eye\n" + kRule + " 2.250\n\n");
    EXPECT_FALSE(dump.isActive());

    // Run out: changes are no longer printed.
    lamp.addTo(&camera);
    frame(3.0f);
    EXPECT_EQ(sink.take(), "");
}

TEST_F(XSceneDumpTest, theLargestCountNeverRunsOutAndResetStops)
{
    dump.setFramesToPrint(X_SceneDump::kForever);
    std::vector<std::unique_ptr<P_BaseObject>> extras;
    for (int i = 0; i < 4; ++i) {
        extras.push_back(std::make_unique<P_BaseObject>());
        extras.back()->addTo(&sky);
        frame(static_cast<float>(i));
        EXPECT_NE(sink.take().find("Scene: 1"), std::string::npos);
    }
    EXPECT_EQ(dump.getFramesLeft(), X_SceneDump::kForever);

    dump.reset();
    EXPECT_FALSE(dump.isActive());
    frame(9.0f);
    EXPECT_EQ(sink.take(), "");
}

TEST(XObjectListTest, collectsDepthFirstAndComparesByPosition)
{
    P_Scene scene;
    P_BaseObject a, b, c;
    a.addTo(&scene);
    b.addTo(&a);
    c.addTo(&scene);
    X_ObjectList list;
    list.collect(scene);
    ASSERT_EQ(list.getCount(), 3);
    EXPECT_EQ(list.get(0), &a);
    EXPECT_EQ(list.get(1), &b);
    EXPECT_EQ(list.get(2), &c);

    X_ObjectList copy = list;
    EXPECT_FALSE(copy.differs(list));
    c.remove();
    b.addTo(&scene); // same length as before the removal would not matter: the order changed
    list.collect(scene);
    EXPECT_TRUE(copy.differs(list));
}

} // namespace
