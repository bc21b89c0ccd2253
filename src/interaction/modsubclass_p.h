// Private to the table and its fuzz target.
#pragma once

namespace vm {

// The table gives no entry back, so a process that makes tens of thousands of controls (the
// form-file fuzzer does, one form per input) fills it, slows down and finally fails every
// creation. Between inputs, with no control alive, the fuzzer empties it again.
struct SubclassTableAccess {
    // Empties the table when no entry is attached to a window; false (and nothing changed)
    // otherwise. Only for a point where no control is alive: the entries' indices are dropped.
    static bool resetUnused();
};

}  // namespace vm
