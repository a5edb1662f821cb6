#pragma once

#include "printersim/core/PrinterModel.h"

#include <QJsonObject>
#include <QString>

namespace vn::printersim {

// What the printer keeps across a power cycle (its non-volatile memory): settings, TCP/IP
// settings (active and pending), the panel lock (salted digest only), the print meter and the
// registration corrections. Written atomically, readable by the owner only.
class StateFile
{
public:
    explicit StateFile(QString path);

    const QString &path() const { return m_path; }
    // Loads the file into `model`. A missing file is no error (`loaded` is then false); a file
    // that cannot be read or parsed is, and leaves the model as it was.
    [[nodiscard]] bool load(PrinterModel &model, QString *error, bool *loaded = nullptr) const;
    [[nodiscard]] bool save(const PrinterModel &model, QString *error) const;

    static QJsonObject toJson(const PrinterModel &model);
    [[nodiscard]] static bool fromJson(const QJsonObject &root, PrinterModel &model,
                                       QString *error);

private:
    QString m_path;
};

} // namespace vn::printersim
