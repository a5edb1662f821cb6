/*
 * Turns a four-digit panel password into a lock and checks encoded answers against it. makeLock
 * expands the digits into the six that travel and stores only a PBKDF2-SHA256 digest of them with
 * a fresh random salt. verify decodes an answer with a key and compares its digest with the stored
 * one. keyInEffect takes the key from a LocalMachine registry string through PanelKeyInEffect,
 * which chooses between that setting and the built-in key.
 */
#include "printersim/core/PanelPassword.h"

#include "platform/Registry.h"
#include "printerwire/PanelKey.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace vn::printersim {
namespace {

constexpr int kIterations = 20000;
constexpr int kDigestLength = 32;
constexpr int kSaltLength = 16;
// The Tool Box reads the key setting into a 260-byte buffer; the same bound keeps both ends
// agreeing on an over-long value (unreadable, so the built-in key).
constexpr std::size_t kKeySettingBufferBytes = 260;

// Unequal sizes return at once; otherwise every byte pair is XORed and OR-ed into one accumulator,
// so the loop always runs the full length whatever position first differs, and the result is true
// only when no bit differed.
bool constantTimeEqual(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// A missing registry key or value gives a default-constructed setting. Any other read failure,
// including a value over the buffer bound, gives Unreadable with the registry's message, so the
// two ends can tell "not set" from "set but unusable".
PanelKeySetting readKeySetting()
{
    RegistryKey key;
    if (!RegistryKey::open(RegistryHive::LocalMachine, QString::fromUtf16(kPanelKeyRegistryPath),
                           RegistryKey::Access::Read, key))
        return {};
    PanelKeySetting setting;
    const RegistryStatus status = key.readString(QString::fromUtf16(kPanelKeyValueName),
                                                 setting.text, kKeySettingBufferBytes);
    if (status.error == RegistryError::NotFound)
        return {};
    if (!status)
        return {PanelKeySetting::Found::Unreadable, {}, status.message};
    setting.found = PanelKeySetting::Found::Text;
    return setting;
}

} // namespace

bool PanelPassword::isValid(QStringView password)
{
    if (password.size() != 4)
        return false;
    for (QChar c : password) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QByteArray PanelPassword::digestOf(QByteArrayView digits, QByteArrayView salt)
{
    // Both inputs are copied into QByteArray because the digestor takes owning arrays; the
    // iteration count and 32-byte length must match between makeLock and verify or no stored
    // digest will ever compare equal.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, digits.toByteArray(),
                                              salt.toByteArray(), kIterations, kDigestLength);
}

std::optional<PanelLock> PanelPassword::makeLock(QStringView password)
{
    if (!isValid(password))
        return std::nullopt;
    // What travels is the password's value times 100, six digits with leading zeros.
    const QByteArray digits = QByteArray::number(password.toInt() * 100).rightJustified(6, '0');
    PanelLock lock;
    lock.enabled = true;
    lock.salt.resize(kSaltLength);
    // Every lock gets its own 16 random bytes, so two locks for the same password have different
    // digests.
    QRandomGenerator::system()->generate(lock.salt.begin(), lock.salt.end());
    lock.digest = digestOf(digits, lock.salt);
    return lock;
}

std::optional<QByteArray> PanelPassword::decode(QByteArrayView encoded, QByteArrayView key)
{
    // Eight Base64 characters with no padding decode to exactly six bytes, so any other length is
    // rejected before decoding.
    if (key.isEmpty() || encoded.size() != 8)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toByteArray(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 6)
        return std::nullopt;
    QByteArray digits = decoded.decoded;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // The key repeats over the six bytes: byte i uses key[i % key.size()], so a two-byte key
        // alternates; the empty-key check above keeps the modulo from dividing by zero.
        digits[i] = static_cast<char>(digits[i] ^ key[i % key.size()]);
        if (digits[i] < '0' || digits[i] > '9')
            return std::nullopt;
    }
    return digits;
}

bool PanelPassword::verify(const PanelLock &lock, QByteArrayView encoded, QByteArrayView key)
{
    const auto digits = decode(encoded, key);
    // A lock with an empty salt or digest never matches, even when the answer decodes.
    if (!digits || lock.salt.isEmpty() || lock.digest.isEmpty())
        return false;
    return constantTimeEqual(digestOf(*digits, lock.salt), lock.digest);
}

QByteArray PanelPassword::keyInEffect()
{
    const PanelKey key = PanelKeyInEffect(readKeySetting());
    return QByteArray(reinterpret_cast<const char *>(key.data()), qsizetype(key.size()));
}

} // namespace vn::printersim
