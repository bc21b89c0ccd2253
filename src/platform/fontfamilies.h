// The font families the platform's font database knows.
#pragma once

#include <string>
#include <vector>

namespace vm {

// Every family, sorted alphabetically without regard to case; none filtered out.
std::vector<std::u16string> fontFamilies();

}  // namespace vm
