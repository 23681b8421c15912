#pragma once

// Prints the object trees of the engine scenes the game renders, for a number of frames a script asks for,
// to the debug dump. Only frames in which some scene's objects changed are printed and counted, so a dump of
// a few frames shows what came and went rather than the same tree again.

#include "messages/X_TimeUpdate.h"

#include <vector>

class P_BaseObject;
class P_ObjectContainer;
class P_Scene;

// The engine objects under a scene, depth first in child order.
class X_ObjectList
{
public:
    void collect(const P_ObjectContainer& scene);
    // Another length, or another object at any position.
    bool differs(const X_ObjectList& other) const { return m_objects != other.m_objects; }
    void clear() { m_objects.clear(); }
    int getCount() const { return static_cast<int>(m_objects.size()); }
    const P_BaseObject* get(int i) const { return m_objects[static_cast<std::size_t>(i)]; }

private:
    void collectBelow(const P_ObjectContainer& container);

    std::vector<const P_BaseObject*> m_objects;
};

class X_SceneDump
{
public:
    // Frames to print without end.
    static constexpr int kForever = 2147483647;

    X_SceneDump();
    virtual ~X_SceneDump();
    X_SceneDump(const X_SceneDump&) = delete;
    X_SceneDump& operator=(const X_SceneDump&) = delete;

    void reset();
    void setFramesToPrint(int frames) { m_framesLeft = frames; }
    int getFramesLeft() const { return m_framesLeft; }
    bool isActive() const { return m_framesLeft > 0; }

    void beginFrame(const X_TimeUpdate& time);
    // The scene's tree when its objects differ from what was printed for this index last.
    void recordScene(int sceneIndex, const P_Scene& scene);
    // The frame's closing line when something was printed; such a frame counts against the frames asked for.
    void endFrame();

private:
    static void printTree(const P_ObjectContainer& object, int indentation, int step, int levels);

    X_TimeUpdate m_frameTime{};
    std::vector<X_ObjectList> m_sceneObjects;
    int m_framesLeft = 0;
    bool m_printedThisFrame = false;
    // Filled for every rendered scene each frame: the scratch list keeps its storage.
    X_ObjectList m_currentScratch;
};
