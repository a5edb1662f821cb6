#pragma once

namespace vn {

// Registers every function page that exists with the page registry, under its page id. Call it
// once before the main window builds its page list.
void registerToolPages();

} // namespace vn
