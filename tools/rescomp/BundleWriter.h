#pragma once

#include "tools/rescomp/ResourceFolder.h"

#include <QByteArray>
#include <QString>

namespace vn {

// Writes the C++ source that defines a ResourceBundle for the resources of a checked folder:
// per language the string blocks (16 length-prefixed UTF-16 entries, block number id / 16 + 1)
// and the dialog template sources, and a function `symbol` returning the bundle.
class BundleWriter
{
public:
    // "vn::toolBoxResources": namespaces and a function name, each a C++ identifier.
    static bool isValidSymbol(const QString &symbol);

    static QByteArray write(const ResourceFolder &folder, const QString &symbol,
                            const QString &origin);
};

} // namespace vn
