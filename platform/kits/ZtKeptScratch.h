#pragma once
// Scratch memory of a large operation, kept between its calls: a call takes
// the kept scratch (arrays whose capacity stays from the call before) and
// hands it back when done, so that a call on a mesh as large as the last
// one touches no fresh memory (fresh pages cost the kernel far more than
// the work done in them). While one call holds it, a call on another
// thread gets scratch of its own, which is kept afterwards only when the
// shelf is empty. One shelf per type T; kept until the program ends.
#include <memory>
#include <mutex>

namespace ztscratch {

template <class T>
class Kept
{
public:
    Kept()
    {
        Store& s = Shelf();
        {
            std::lock_guard lock(s.mutex);
            m_item = std::move(s.item);
        }
        if (!m_item) m_item = std::make_unique<T>();
    }
    ~Kept()
    {
        Store& s = Shelf();
        std::lock_guard lock(s.mutex);
        if (!s.item) s.item = std::move(m_item);
    }
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

    T& operator*() { return *m_item; }
    T* operator->() { return m_item.get(); }

private:
    struct Store
    {
        std::mutex mutex;
        std::unique_ptr<T> item;
    };
    // Never destroyed: a call that ends while the program exits still finds it.
    static Store& Shelf()
    {
        static Store* store = new Store;
        return *store;
    }

    std::unique_ptr<T> m_item;
};

}  // namespace ztscratch
