// The label's property page as hosts open it: ppGeneral, with its tabs reachable (PageTabs).
#pragma once

#include <memory>

#include "propertypage/propertypage.h"

namespace vm {

std::unique_ptr<PropertyPage> makeLabelPage(PropertyPageSite& site);

}  // namespace vm
