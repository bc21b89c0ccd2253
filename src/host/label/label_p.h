// What the label widget's tests reach below its public interface: the control it shows.
#pragma once

#include "host/label/labelcontrol.h"

namespace vm {

struct LabelAccess {
    static Vellumark& control(Label& label) { return labelControl(label); }
};

}  // namespace vm
