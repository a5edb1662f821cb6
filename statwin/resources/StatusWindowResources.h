#pragma once

#include "resources/ResourceBundle.h"

namespace vn {

// The status window's string tables and dialog templates, compiled in from statwin/resources/.
const ResourceBundle &statusWindowResources();

} // namespace vn
