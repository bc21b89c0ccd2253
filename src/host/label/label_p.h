// What the label widget's tests and the Designer plugin reach below its public interface: the
// control it hosts, and a label for a form designer (the control at design time).
#pragma once

#include "vellumark/label.h"

namespace vm {

class Vellumark;

struct LabelAccess {
    static Vellumark& control(Label& label);
    static QWidget* surface(Label& label);
    // A label whose control is at design time for its whole life: the mode is read while the
    // control initialises, so it is chosen at construction.
    static Label* createAtDesignTime(QWidget* parent);
    static bool designTime(const Label& label);
};

}  // namespace vm
