/*
 * Prints a scene's object tree when its list of objects differs from the one last printed for that
 * scene index. In an active dump, beginFrame keeps the time, recordScene runs for each scene and
 * prints on a difference, and endFrame closes the frame with a ruled line if anything was printed.
 */
#include "runtime/X_SceneDump.h"

#include "messages/X_Dump.h"

#include "O_String.h"
#include "P_BaseObject.h"
#include "P_Scene.h"

void X_ObjectList::collect(const P_ObjectContainer& scene)
{
    m_objects.clear();
    collectBelow(scene);
}

void X_ObjectList::collectBelow(const P_ObjectContainer& container)
{
    for (const P_BaseObject* child = container.getFirstChild(); child; child = container.getNextChild(child)) {
        // Each object goes in ahead of its children, giving a flat list in the order printTree
        // prints.
        m_objects.push_back(child);
        collectBelow(*child);
    }
}

X_SceneDump::X_SceneDump()
{
    reset();
}

X_SceneDump::~X_SceneDump()
{
    reset();
}

void X_SceneDump::reset()
{
    m_sceneObjects.clear();
    m_framesLeft = 0;
    m_printedThisFrame = false;
}

void X_SceneDump::beginFrame(const X_TimeUpdate& time)
{
    if (!isActive()) {
        return;
    }
    m_frameTime = time;
    m_printedThisFrame = false;
}

void X_SceneDump::recordScene(int sceneIndex, const P_Scene& scene)
{
    if (!isActive() || sceneIndex < 0) {
        return;
    }
    // Indices may arrive in any order: index 2 on an empty list grows it to three entries, each
    // starting empty.
    if (m_sceneObjects.size() < static_cast<std::size_t>(sceneIndex) + 1) {
        m_sceneObjects.resize(static_cast<std::size_t>(sceneIndex) + 1);
    }
    X_ObjectList& current = m_currentScratch;
    current.collect(scene);
    X_ObjectList& printed = m_sceneObjects[static_cast<std::size_t>(sceneIndex)];
    if (!current.differs(printed)) {
        return;
    }
    printed = current;
    X_Dump::printf("Scene: %i\n", sceneIndex);
    printTree(scene, 2, 2, kForever);
    m_printedThisFrame = true;
}

void X_SceneDump::endFrame()
{
    if (!isActive()) {
        return;
    }
    if (m_printedThisFrame) {
        X_Dump::printf("-----------------------------------------------------------------" // 65
                       " %.03f\n\n",
                       static_cast<double>(m_frameTime.getTime()));
        // Only a frame that printed something uses up the budget, so unchanged frames cost
        // nothing, and kForever is never counted down.
        if (m_framesLeft != kForever) {
            --m_framesLeft;
        }
    }
    m_printedThisFrame = false;
}

void X_SceneDump::printTree(const P_ObjectContainer& object, int indentation, int step, int levels)
{
    if (const auto* base = dynamic_cast<const P_BaseObject*>(&object)) {
        // The width argument pads an empty string, so a depth step of 2 indents by 2, 4, 6 and so
        // on.
        X_Dump::printf("%*s%s: %s\n", indentation, "", base->getClassName().c_str(),
                       o_printable(base->getName()).c_str());
    }
    // The count includes the object itself: 1 prints it alone, 2 adds its direct children.
    if (levels <= 1) {
        return;
    }
    for (const P_BaseObject* child = object.getFirstChild(); child; child = object.getNextChild(child)) {
        printTree(*child, indentation + step, step, levels - 1);
    }
}
