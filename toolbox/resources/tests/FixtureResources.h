#pragma once

#include "resources/ResourceBundle.h"

namespace vn::test {

// The bundle compiled from tests/fixture/ (every language; string 101 is "0123456789" in
// English, dialog 100 has a wider Russian layout).
const ResourceBundle &fixtureResources();

} // namespace vn::test
