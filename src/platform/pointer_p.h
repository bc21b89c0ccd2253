// What tests and fuzz targets observe of the container watches.
#pragma once

#include "platform/pointer.h"

namespace vm {

struct ContainerWatchAccess {
    // Watches listening to any container now.
    static int listening();
    // Watches listening to the container, and the filters installed on it.
    static int watchesOn(WindowHandle container);
    static int filtersOn(WindowHandle container);
};

}  // namespace vm
