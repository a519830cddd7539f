#pragma once

#include "Exception.h"

namespace qz {

// The one checked downcast: a null pointer stays null, an object of another class raises
// EInvalidCast instead of handing out a pointer of the wrong type.
template <class Target, class Source>
Target* CheckedCast(Source* object)
{
    if (object == nullptr)
        return nullptr;
    auto* target = dynamic_cast<Target*>(object);
    if (target == nullptr)
        throw EInvalidCast();
    return target;
}

// The same cast for a value that must be there: a null pointer raises EInvalidCast as well.
template <class Target, class Source>
Target* RequiredCast(Source* object)
{
    Target* target = CheckedCast<Target>(object);
    if (target == nullptr)
        throw EInvalidCast();
    return target;
}

}  // namespace qz
