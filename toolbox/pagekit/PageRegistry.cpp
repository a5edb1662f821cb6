#include "toolbox/pagekit/PageRegistry.h"

#include "toolbox/pagekit/ToolPage.h"

#include <map>

namespace vn {

namespace {
std::map<int, PageFactory> &factories()
{
    // A function-local static is built on first use, so a registerPage call made from another
    // static initialiser still finds the map ready.
    static std::map<int, PageFactory> registered;
    return registered;
}
} // namespace

void registerPage(int pageId, PageFactory factory)
{
    // Registering an id a second time replaces its earlier factory.
    factories()[pageId] = std::move(factory);
}

std::unique_ptr<ToolPage> createRegisteredPage(int pageId, PrinterContext &context, QWidget *parent)
{
    const auto found = factories().find(pageId);
    // An empty factory gives no page, even though isPageRegistered still counts its id.
    if (found == factories().end() || !found->second)
        return {};
    return found->second(context, parent);
}

bool isPageRegistered(int pageId)
{
    return factories().count(pageId) != 0;
}

std::vector<int> registeredPageIds()
{
    std::vector<int> ids;
    // std::map iterates in key order, which is what makes the result ascending.
    for (const auto &[id, factory] : factories())
        ids.push_back(id);
    return ids;
}

} // namespace vn
