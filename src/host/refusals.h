// Values the host refused: a host object that refuses a value (a name that is taken, an index
// or a size out of range) remembers it until it is asked, so that the host's property dialog
// can tell the user once, after an apply, which values did not take and why.
#pragma once

#include <string>
#include <vector>

namespace vm {

struct RefusedValue {
    std::u16string property;
    std::string value;   // as it was given, quoted for a message
    std::string reason;  // the setter's message
};

class RefusalRecord {
public:
    // What was refused since the last call, oldest first; at most one entry for each property,
    // its latest refusal.
    virtual std::vector<RefusedValue> takeRefused() = 0;

protected:
    ~RefusalRecord() = default;
};

}  // namespace vm
