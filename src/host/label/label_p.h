// What the label widget's tests reach below its public interface: the control it hosts.
#pragma once

#include "vellumark/label.h"

namespace vm {

class Vellumark;

struct LabelAccess {
    static Vellumark& control(Label& label);
    static QWidget* surface(Label& label);
};

}  // namespace vm
