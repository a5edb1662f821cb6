#pragma once

#include "printersim/core/PrinterModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <optional>

namespace vn::printersim {

// The operator panel's lock password: four decimal digits. The printer never keeps it in the
// clear: it keeps a salted PBKDF2 digest of the six digits that travel (value times 100,
// zero-filled), and checks an IWAPWD answer by decoding it with the shared panel key (Base64,
// then exclusive-or with the key) and comparing digests.
class PanelPassword
{
public:
    // Whether `password` is an acceptable panel password (exactly four decimal digits).
    [[nodiscard]] static bool isValid(QStringView password);
    // The lock state for `password` with a fresh salt; nothing when it is not valid.
    [[nodiscard]] static std::optional<PanelLock> makeLock(QStringView password);
    // The six digits carried by an encoded password, or nothing when it is malformed (not
    // Base64, not six bytes, not digits after decoding, or an unusable key).
    [[nodiscard]] static std::optional<QByteArray> decode(QByteArrayView encoded,
                                                          QByteArrayView key);
    // Whether an encoded password matches the lock.
    [[nodiscard]] static bool verify(const PanelLock &lock, QByteArrayView encoded,
                                     QByteArrayView key);
    // The key in effect on this machine: the setting the Tool Box reads too, else the built-in
    // key (printerwire/PanelKey.h).
    static QByteArray keyInEffect();

private:
    static QByteArray digestOf(QByteArrayView digits, QByteArrayView salt);
};

} // namespace vn::printersim
