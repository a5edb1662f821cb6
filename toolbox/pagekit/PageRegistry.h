#pragma once

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace vn {

class ToolPage;
struct PrinterContext;

// Makes the page of one function (the page id is its dialog template number). The main
// window's page list asks for a page whenever its function is selected; a function whose page
// is not registered gets an empty page.
using PageFactory =
    std::function<std::unique_ptr<ToolPage>(PrinterContext &context, QWidget *parent)>;

void registerPage(int pageId, PageFactory factory);
// Nothing when no page is registered under `pageId`.
std::unique_ptr<ToolPage> createRegisteredPage(int pageId, PrinterContext &context,
                                               QWidget *parent);
bool isPageRegistered(int pageId);
// Every registered page id, in ascending order.
std::vector<int> registeredPageIds();

} // namespace vn
