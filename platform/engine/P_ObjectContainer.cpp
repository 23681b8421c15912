/*
 * Keeps a container's children linked by sibling pointers and finds the owning scene by climbing
 * the parents.
 */
#include "P_ObjectContainer.h"

#include "P_BaseObject.h"

P_ObjectContainer::P_ObjectContainer(const P_ObjectContainer& other) : P_UserData(other)
{}

P_ObjectContainer::~P_ObjectContainer()
{
    // Each remove() must take the child off this list, or the loop would not end.
    while (m_firstChild) {
        m_firstChild->remove();
    }
}

P_BaseObject* P_ObjectContainer::getNextChild(const P_BaseObject* child) const
{
    return child && child->m_parent == this ? child->m_nextSibling : nullptr;
}

P_Scene* P_ObjectContainer::getScene() const
{
    for (const P_ObjectContainer* c = this; c; c = c->m_parent) {
        if (c->m_sceneSelf) {
            return c->m_sceneSelf;
        }
    }
    return nullptr;
}
