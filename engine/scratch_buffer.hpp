// SPDX-License-Identifier: BSD-3-Clause
// Scratch that is always written before it is read: a vector whose growth
// leaves new elements unset instead of zeroing them on the calling thread,
// so the pages of a large buffer are first touched by the workers that
// fill it, side by side, rather than one after the other by the thread
// that sized it.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessmere {

template <class T, class Base = std::allocator<T>>
class DefaultInitAllocator : public Base {
    using traits = std::allocator_traits<Base>;

public:
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U, typename traits::template rebind_alloc<U>>;
    };
    using Base::Base;
    DefaultInitAllocator() = default;
    template <class U, class B>
    DefaultInitAllocator(const DefaultInitAllocator<U, B>& other) noexcept : Base(other) {}

    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible<U>::value) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        traits::construct(static_cast<Base&>(*this), at, std::forward<Args>(args)...);
    }
};

template <class T>
using ScratchBuffer = std::vector<T, DefaultInitAllocator<T>>;

}  // namespace tessmere
