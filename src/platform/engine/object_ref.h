#pragma once
// Generation-checked handle to a GameObject or a Component. Scene-object
// fields of game state hold these, never raw pointers: once the object is
// destroyed, get() returns nullptr instead of a dangling address.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

#include "platform/engine/object.h"

namespace bs {

template <class T>
class Ref {
public:
    /// The null handle.
    Ref() = default;
    Ref(std::nullptr_t) {}

    /// Handle to `obj` (null stays null). `obj` must derive from bs::Object.
    static Ref from(T* obj) {
        Ref r;
        if (obj) {
            r.ptr_ = obj;
            r.live_ = static_cast<const Object*>(obj)->liveness();
        }
        return r;
    }

    /// Converting copy: Ref<Derived> to Ref<Base>.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : ptr_(other.get()), live_(other.ptr_ ? other.live_ : nullptr) {}

    /// The object, or nullptr when the handle is null or the object has been destroyed.
    T* get() const { return (live_ && live_->alive) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    /// Same target (two handles to one destroyed object stay equal; a destroyed one equals null).
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }

    void reset() {
        ptr_ = nullptr;
        live_.reset();
    }

private:
    template <class U>
    friend class Ref;
    T* ptr_ = nullptr;
    std::shared_ptr<detail::Liveness> live_;
};

}  // namespace bs
