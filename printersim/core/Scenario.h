#pragma once

#include "printersim/core/PrinterModel.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vn::printersim {

// A scenario: the printer a run starts with, as a JSON file (docs/printer-protocol.md). The
// identity, options, settings, supplies, paper, timing and faults go straight into the model;
// the status conditions become control commands, run once the printer exists, so that the
// file and the control channel share one vocabulary.
class Scenario
{
public:
    // Reads and applies a file. On failure `error` names the file and what is wrong, and the
    // model may be partly changed.
    [[nodiscard]] static bool load(const QString &path, PrinterModel &model, QStringList &commands,
                                   QString *error);
    [[nodiscard]] static bool apply(const QJsonObject &root, PrinterModel &model,
                                    QStringList &commands, QString *error);
};

} // namespace vn::printersim
