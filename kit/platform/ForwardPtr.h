#pragma once

// Ownership of an object whose class a header may know only by name.

#include <memory>
#include <utility>

namespace qz {

// Owns an object of a class that may be known here only by name: the deleter is taken where the
// object is made, where the class is complete. Make such objects with MakeForward.
template <class T>
struct ForwardDeleter {
    void (*Free)(T*) = nullptr;
    void operator()(T* object) const
    {
        if (object != nullptr && Free != nullptr)
            Free(object);
    }
};

template <class T>
using ForwardPtr = std::unique_ptr<T, ForwardDeleter<T>>;

template <class T, class... Args>
ForwardPtr<T> MakeForward(Args&&... args)
{
    return ForwardPtr<T>(new T(std::forward<Args>(args)...), ForwardDeleter<T>{[](T* object) { delete object; }});
}

} // namespace qz
