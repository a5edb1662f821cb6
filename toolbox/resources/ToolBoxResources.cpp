#include "resources/LanguageResources.h"

namespace vn {

// Kept apart from the loader so that other deliverables can use the loader with their own
// resources without linking the Tool Box's.
LanguageResources::LanguageResources()
    : LanguageResources(toolBoxResources())
{}

} // namespace vn
