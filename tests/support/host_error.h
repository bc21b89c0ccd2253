// What a step raises: the host error's number and message, or 0 and "" when it raises none.
#pragma once

#include <string>
#include <utility>

#include "platform/error.h"

namespace vm::test_support {

struct Raised {
    int number{0};
    std::string message;
};

template <class F>
Raised raisedBy(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const HostError& e) {
        return {e.number(), e.what()};
    }
    return {};
}

template <class F>
int errorOf(F&& f)
{
    return raisedBy(std::forward<F>(f)).number;
}

}  // namespace vm::test_support
