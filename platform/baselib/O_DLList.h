#pragma once

// Intrusive-node doubly linked lists: each node holds its links and one element in place. Nodes move between
// lists of the same element type without their element being constructed or destroyed, which the message,
// projectile, particle and sound pools rely on to recycle objects.
//
// The variants differ only in what allocating and freeing a node does with the element:
//   O_DLListBase / O_DLList: storage only; the element is neither constructed nor destroyed by the list.
//   O_DLListInit:            a T is default-constructed in a new node and destroyed when the node is freed.

#include <cassert>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

template <class T> struct O_DLListBaseNode
{
    O_DLListBaseNode* prev = nullptr;
    O_DLListBaseNode* next = nullptr;
    alignas(T) unsigned char storage[sizeof(T)];

    T& element() { return *std::launder(reinterpret_cast<T*>(storage)); }
    const T& element() const { return *std::launder(reinterpret_cast<const T*>(storage)); }
};

template <class T, class Node = O_DLListBaseNode<T>> class O_DLListBase
{
public:
    static constexpr int kNoCachedIndex = 2147483647;

    O_DLListBase() = default;
    O_DLListBase(const O_DLListBase&) = delete;
    O_DLListBase& operator=(const O_DLListBase&) = delete;
    // Derived lists empty themselves first, so that their own node release runs for every node.
    virtual ~O_DLListBase() { clear(); }

    // Storage for one node: links cleared, element not constructed. Throws O_MemoryException_Allocation.
    virtual Node* allocateNode() { return new Node; }
    // Frees the storage; the element is not destroyed.
    virtual void freeNode(Node* node) { delete node; }

    Node* getHead() const { return m_head; }
    Node* getTail() const { return m_tail; }
    static Node* getNext(const Node* node) { return static_cast<Node*>(node->next); }
    static Node* getPrev(const Node* node) { return static_cast<Node*>(node->prev); }
    int getCount() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }

    // A new node at the tail or head (element as allocateNode leaves it).
    Node* addTail() { return linkTail(allocateNode()); }
    Node* addHead() { return linkHead(allocateNode()); }

    // Links a node that belongs to no list.
    Node* linkTail(Node* node)
    {
        assert(node->prev == nullptr && node->next == nullptr);
        node->prev = m_tail;
        (m_tail ? m_tail->next : m_head) = node;
        m_tail = node;
        changed(+1);
        return node;
    }
    Node* linkHead(Node* node)
    {
        assert(node->prev == nullptr && node->next == nullptr);
        node->next = m_head;
        (m_head ? m_head->prev : m_tail) = node;
        m_head = node;
        changed(+1);
        return node;
    }

    // Takes a node out of this list; it keeps its element and belongs to no list afterwards.
    Node* unlink(Node* node)
    {
        (node->prev ? node->prev->next : m_head) = node->next;
        (node->next ? node->next->prev : m_tail) = node->prev;
        node->prev = node->next = nullptr;
        changed(-1);
        return node;
    }

    Node* takeHead() { return m_head ? unlink(m_head) : nullptr; }

    // The head node, taken out of the list, or a newly allocated node when the list is empty.
    Node* takeHeadOrAllocate() { return m_head ? unlink(m_head) : allocateNode(); }

    // Moves a node of this list to another list, element untouched.
    void moveToHead(Node* node, O_DLListBase& other) { other.linkHead(unlink(node)); }
    void moveToTail(Node* node, O_DLListBase& other) { other.linkTail(unlink(node)); }

    // Unlinks the node and releases it with this list's freeNode.
    void remove(Node* node) { freeNode(unlink(node)); }

    void clear()
    {
        while (m_head) {
            remove(m_head);
        }
    }

    // The index-th node (0 = head), null out of range. Consecutive indices walk from the cached position,
    // so a loop over getNode(i) costs one step per call.
    Node* getNode(int index) const
    {
        if (index < 0 || index >= m_count) {
            return nullptr;
        }
        Node* node;
        int at;
        if (m_cachedIndex != kNoCachedIndex) {
            node = m_cachedNode;
            at = m_cachedIndex;
        } else if (index < m_count / 2) {
            node = m_head;
            at = 0;
        } else {
            node = m_tail;
            at = m_count - 1;
        }
        for (; at < index; ++at) {
            node = getNext(node);
        }
        for (; at > index; --at) {
            node = getPrev(node);
        }
        m_cachedNode = node;
        m_cachedIndex = index;
        return node;
    }

    int getCachedIndex() const { return m_cachedIndex; }

    template <class N, class E> class Iterator
    {
    public:
        explicit Iterator(N* node) : m_node(node) {}
        E& operator*() const { return m_node->element(); }
        E* operator->() const { return &m_node->element(); }
        Iterator& operator++()
        {
            m_node = static_cast<N*>(m_node->next);
            return *this;
        }
        bool operator==(const Iterator& b) const { return m_node == b.m_node; }
        bool operator!=(const Iterator& b) const { return m_node != b.m_node; }
        N* node() const { return m_node; }

    private:
        N* m_node;
    };
    using iterator = Iterator<Node, T>;
    using const_iterator = Iterator<const Node, const T>;

    iterator begin() { return iterator(m_head); }
    iterator end() { return iterator(nullptr); }
    const_iterator begin() const { return const_iterator(m_head); }
    const_iterator end() const { return const_iterator(nullptr); }

private:
    void changed(int delta)
    {
        m_count += delta;
        m_cachedIndex = kNoCachedIndex;
        m_cachedNode = nullptr;
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
    mutable Node* m_cachedNode = nullptr; // a position cache for getNode; any change resets it
    mutable int m_cachedIndex = kNoCachedIndex;
};

template <class T> class O_DLList : public O_DLListBase<T>
{
public:
    using Node = O_DLListBaseNode<T>;

    ~O_DLList() override { this->clear(); }

    // Value convenience for element types that need no destruction (pointers, ids, plain records).
    Node* append(const T& value)
    {
        static_assert(std::is_trivially_destructible_v<T>, "O_DLList never destroys its elements");
        Node* node = this->addTail();
        new (node->storage) T(value);
        return node;
    }
    Node* prepend(const T& value)
    {
        static_assert(std::is_trivially_destructible_v<T>, "O_DLList never destroys its elements");
        Node* node = this->addHead();
        new (node->storage) T(value);
        return node;
    }
    Node* find(const T& value) const
    {
        for (Node* n = this->getHead(); n; n = this->getNext(n)) {
            if (n->element() == value) {
                return n;
            }
        }
        return nullptr;
    }
};

template <class T> class O_DLListInit : public O_DLListBase<T>
{
public:
    using Node = O_DLListBaseNode<T>;

    ~O_DLListInit() override { this->clear(); }

    Node* allocateNode() override
    {
        Node* node = new Node;
        try {
            new (node->storage) T();
        } catch (...) {
            delete node;
            throw;
        }
        return node;
    }
    void freeNode(Node* node) override
    {
        node->element().~T();
        delete node;
    }
};
