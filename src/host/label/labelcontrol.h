// The control a vm::Label shows, for the host's own tools that edit a control directly (the
// property dialog, the Designer plugin's task menu).
#pragma once

#include "vellumark/label.h"

namespace vm {

class Vellumark;

Vellumark& labelControl(Label& label);

}  // namespace vm
