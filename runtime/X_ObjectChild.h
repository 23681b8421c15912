#pragma once

// Intrusive parent/child lists: a child knows its list's owner and its neighbours, a parent its first and last
// child and their count. Neither owns the other; the owner unlinks its children before either goes.

#include <cstdint>

template <class Owner, class Child> class X_ObjectParent;

template <class Owner, class Child> class X_ObjectChild
{
public:
    Owner* getListOwner() const { return m_owner; }
    Child* getNextSibling() const { return m_next; }
    Child* getPreviousSibling() const { return m_previous; }

    // No list and the flag set: how a membership starts and restarts.
    void clearMembership()
    {
        m_owner = nullptr;
        m_next = nullptr;
        m_previous = nullptr;
        m_flag = 1;
    }
    // Everything zero, the flag too: a released object.
    void zeroMembership()
    {
        clearMembership();
        m_flag = 0;
    }
    int getMembershipFlag() const { return m_flag; }

private:
    friend class X_ObjectParent<Owner, Child>;

    Owner* m_owner = nullptr;
    Child* m_next = nullptr;
    Child* m_previous = nullptr;
    int m_flag = 1;
};

template <class Owner, class Child> class X_ObjectParent
{
public:
    using Membership = X_ObjectChild<Owner, Child>;

    Child* getFirstChild() const { return m_first; }
    Child* getLastChild() const { return m_last; }
    std::int32_t getChildCount() const { return m_count; }

    // child must not be in a list.
    void pushFront(Owner* owner, Child* child)
    {
        Membership& m = *child;
        m.m_owner = owner;
        m.m_previous = nullptr;
        m.m_next = m_first;
        if (m_first) {
            static_cast<Membership&>(*m_first).m_previous = child;
        } else {
            m_last = child;
        }
        m_first = child;
        ++m_count;
    }
    void remove(Child* child)
    {
        Membership& m = *child;
        if (m.m_previous) {
            static_cast<Membership&>(*m.m_previous).m_next = m.m_next;
        } else {
            m_first = m.m_next;
        }
        if (m.m_next) {
            static_cast<Membership&>(*m.m_next).m_previous = m.m_previous;
        } else {
            m_last = m.m_previous;
        }
        m.m_owner = nullptr;
        m.m_next = nullptr;
        m.m_previous = nullptr;
        --m_count;
    }
    void removeAll()
    {
        while (m_first) {
            remove(m_first);
        }
    }

private:
    Child* m_first = nullptr;
    Child* m_last = nullptr;
    std::int32_t m_count = 0;
};
