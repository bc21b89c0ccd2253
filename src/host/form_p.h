// Hosts that tests play: one that refuses property changes, one without an ambient font.
#pragma once

#include "host/form.h"

namespace vm {

struct FormAccess {
    // Whether the host allows a property to change (the data-binding check).
    static void setRefuseChanges(Form& f, bool refuse) { f.m_refuseChanges = refuse; }
    // Makes the ambient font unreadable, as a host without one.
    static void setAmbientFontAvailable(Form& f, bool available) { f.m_ambientFontAvailable = available; }
};

}  // namespace vm
