#pragma once
// Doubly linked list template of the toolkit, with a current element. The
// list has no lock of its own: its owner guards it. Element payloads are
// copied by value. Elements are allocated behind the base layer's
// allocation-failure hook; a failed allocation throws std::bad_alloc and
// leaves the list consistent (the copies made so far stay).
#include "base/Alloc.h"

#include <cstdint>
#include <new>

template <class T>
class TKList;

template <class T>
class TKElement {
public:
    explicit TKElement(const T& item) : m_item(item) {}
    // Unlinks the element from its neighbours.
    virtual ~TKElement() {
        if (m_prev) m_prev->m_next = m_next;
        if (m_next) m_next->m_prev = m_prev;
    }
    TKElement(const TKElement&) = delete;
    TKElement& operator=(const TKElement&) = delete;

    T& GetItem() { return m_item; }
    const T& GetItem() const { return m_item; }
    TKElement* GetPrevious() const { return m_prev; }
    TKElement* GetNext() const { return m_next; }

private:
    friend class TKList<T>;
    T m_item;
    TKElement* m_prev = nullptr;
    TKElement* m_next = nullptr;
};

template <class T>
class TKList {
public:
    typedef TKElement<T> Element;

    TKList() = default;
    virtual ~TKList() { Clear(); }
    TKList(const TKList&) = delete;
    TKList& operator=(const TKList&) = delete;

    uint32_t GetCount() const { return m_count; }
    int32_t GetCurrentIndex() const { return m_currentIndex; }
    Element* GetCurrent() const { return m_current; }
    Element* GetFirst() const { return m_first; }
    Element* GetLast() const { return m_last; }

    // Null when index >= count; walks from the nearest of first, current
    // and last element.
    Element* GetAt(uint32_t index) const {
        if (index >= m_count) return nullptr;
        int64_t fromFirst = index;
        int64_t fromLast = static_cast<int64_t>(m_count) - 1 - index;
        int64_t fromCurrent = m_current ? static_cast<int64_t>(index) - m_currentIndex : INT64_MAX;
        int64_t absCurrent = fromCurrent < 0 ? -fromCurrent : fromCurrent;
        Element* e;
        if (absCurrent <= fromFirst && absCurrent <= fromLast) {
            e = m_current;
            for (; fromCurrent > 0; --fromCurrent) e = e->m_next;
            for (; fromCurrent < 0; ++fromCurrent) e = e->m_prev;
        } else if (fromFirst <= fromLast) {
            e = m_first;
            for (; fromFirst > 0; --fromFirst) e = e->m_next;
        } else {
            e = m_last;
            for (; fromLast > 0; --fromLast) e = e->m_prev;
        }
        return e;
    }

    // Number of predecessors; -1 for null.
    int32_t IndexOf(const Element* element) const {
        if (element == nullptr) return -1;
        int32_t n = 0;
        for (const Element* e = element->m_prev; e; e = e->m_prev) ++n;
        return n;
    }

    // Moving beyond either end leaves no current element (index -1).
    virtual TKList& MoveNext(uint32_t n = 1) { return MoveBy(static_cast<int64_t>(n)); }
    virtual TKList& MovePrevious(uint32_t n = 1) { return MoveBy(-static_cast<int64_t>(n)); }

    // Cuts the run of `count` elements from `from` (clipped to the list) and
    // links it in before position `to` of the remaining list, or at the end
    // when `to` is past it. The current element stays the same.
    virtual TKList& MoveBlock(uint32_t from, uint32_t to, uint32_t count) {
        if (from >= m_count || count == 0) return *this;
        if (count > m_count - from) count = m_count - from;
        Element* head = GetAt(from);
        Element* tail = head;
        for (uint32_t i = 1; i < count; ++i) tail = tail->m_next;
        // Cut.
        Element* before = head->m_prev;
        Element* after = tail->m_next;
        if (before) before->m_next = after; else m_first = after;
        if (after) after->m_prev = before; else m_last = before;
        head->m_prev = nullptr;
        tail->m_next = nullptr;
        m_count -= count;
        // Relink before `to` of what remains.
        Element* at = to < m_count ? GetAtUnindexed(to) : nullptr;
        LinkRunBefore(head, tail, at);
        m_count += count;
        m_currentIndex = m_current ? IndexOf(m_current) : -1;
        return *this;
    }

    // Inserts `count` copies before position `position` (-1: before the
    // current element; at or past the end: appended).
    virtual TKList& Insert(const T& item, int32_t position, uint32_t count = 1) {
        if (count == 0) return *this;
        if (m_count == 0) return Append(item, count);
        uint32_t pos;
        if (position < 0) pos = m_current ? static_cast<uint32_t>(m_currentIndex) : m_count;
        else pos = static_cast<uint32_t>(position);
        if (pos >= m_count) return Append(item, count);
        Element* at = GetAt(pos);
        for (uint32_t i = 0; i < count; ++i) {
            Element* e = NewElement(item);
            LinkRunBefore(e, e, at);
            ++m_count;
            if (m_current && pos <= static_cast<uint32_t>(m_currentIndex)) ++m_currentIndex;
        }
        return *this;
    }

    // Removes up to `count` elements from `position` on (-1: the current
    // element). When the current element goes, the first remaining one
    // becomes current.
    virtual TKList& Remove(int32_t position, uint32_t count = 1) {
        uint32_t pos;
        if (position < 0) {
            if (!m_current) return *this;
            pos = static_cast<uint32_t>(m_currentIndex);
        } else {
            pos = static_cast<uint32_t>(position);
        }
        if (pos >= m_count || count == 0) return *this;
        if (count > m_count - pos) count = m_count - pos;
        Element* e = GetAt(pos);
        bool currentGone = false;
        for (uint32_t i = 0; i < count; ++i) {
            Element* next = e->m_next;
            if (e == m_current) currentGone = true;
            if (e == m_first) m_first = next;
            if (e == m_last) m_last = e->m_prev;
            delete e;   // unlinks itself
            e = next;
        }
        m_count -= count;
        if (currentGone) {
            m_current = m_first;
            m_currentIndex = m_first ? 0 : -1;
        } else if (m_current && static_cast<uint32_t>(m_currentIndex) > pos) {
            m_currentIndex -= static_cast<int32_t>(count);
        }
        return *this;
    }

    // Appends copies of `other`'s elements from this list's count on, until
    // both hold the same number.
    virtual TKList& Assign(const TKList& other) {
        if (&other == this) return *this;
        for (Element* e = other.GetAt(m_count); e; e = e->m_next) Append(e->m_item, 1);
        return *this;
    }

    virtual TKList& Append(const T& item, uint32_t count = 1) {
        for (uint32_t i = 0; i < count; ++i) {
            Element* e = NewElement(item);
            LinkRunBefore(e, e, nullptr);
            ++m_count;
            if (m_count == 1) {
                m_current = e;
                m_currentIndex = 0;
            }
        }
        return *this;
    }

    virtual TKList& Prepend(const T& item, uint32_t count = 1) {
        for (uint32_t i = 0; i < count; ++i) {
            Element* e = NewElement(item);
            LinkRunBefore(e, e, m_first);
            ++m_count;
            if (m_count == 1) {
                m_current = e;
                m_currentIndex = 0;
            } else if (m_current) {
                ++m_currentIndex;
            }
        }
        return *this;
    }

    virtual TKList& Clear() {
        while (m_first) {
            Element* next = m_first->m_next;
            delete m_first;
            m_first = next;
        }
        m_last = nullptr;
        m_current = nullptr;
        m_currentIndex = -1;
        m_count = 0;
        return *this;
    }

private:
    Element* NewElement(const T& item) {
        if (m_count == 0xFFFFFFFFu || pfbase::AllocationShouldFail()) throw std::bad_alloc();
        return new Element(item);
    }

    TKList& MoveBy(int64_t n) {
        if (m_count == 0) return *this;
        const int64_t target = static_cast<int64_t>(m_currentIndex) + n;
        if (target < 0 || target >= static_cast<int64_t>(m_count)) {
            m_current = nullptr;
            m_currentIndex = -1;
        } else {
            m_current = GetAt(static_cast<uint32_t>(target));
            m_currentIndex = static_cast<int32_t>(target);
        }
        return *this;
    }

    // GetAt while m_currentIndex may be stale (the list is being relinked).
    Element* GetAtUnindexed(uint32_t index) const {
        Element* e = m_first;
        for (; index > 0 && e; --index) e = e->m_next;
        return e;
    }

    // Links the run head..tail before `at` (null: at the end).
    void LinkRunBefore(Element* head, Element* tail, Element* at) {
        Element* before = at ? at->m_prev : m_last;
        head->m_prev = before;
        tail->m_next = at;
        if (before) before->m_next = head; else m_first = head;
        if (at) at->m_prev = tail; else m_last = tail;
    }

    Element* m_current = nullptr;
    Element* m_first = nullptr;
    Element* m_last = nullptr;
    int32_t m_currentIndex = -1;
    uint32_t m_count = 0;
};
