// The host error number a step raises, or 0 when it raises none.
#pragma once

#include "platform/error.h"

namespace vm::test_support {

template <class F>
int errorOf(F&& f)
{
    try {
        f();
    } catch (const HostError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace vm::test_support
