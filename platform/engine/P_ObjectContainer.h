#pragma once

// Something objects are added to: a scene, or any base object (children move with their parent). Children are
// kept in the order they were added. Deleting a container detaches its children (they are not deleted).

#include "P_UserData.h"

class P_BaseObject;
class P_Scene;

class P_ObjectContainer : public P_UserData
{
public:
    P_ObjectContainer() = default;
    ~P_ObjectContainer() override;

    P_BaseObject* getFirstChild() const { return m_firstChild; }
    P_BaseObject* getNextChild(const P_BaseObject* child) const;
    int getChildCount() const { return m_childCount; }

    // The scene this container belongs to (itself for a scene), or null.
    P_Scene* getScene() const;

protected:
    P_ObjectContainer(const P_ObjectContainer& other); // the name only, no children

private:
    friend class P_BaseObject;
    friend class P_Scene;

    P_BaseObject* m_firstChild = nullptr;
    P_BaseObject* m_lastChild = nullptr;
    int m_childCount = 0;
    P_Scene* m_sceneSelf = nullptr;        // set by P_Scene on itself
    P_ObjectContainer* m_parent = nullptr; // the container a base object was added to
};
