// Replays the kept inputs of the hive file fuzzer (platform/fuzz) through its own entry: every
// input that once found a fault, and those that reach each part of the reader, stay checked.

#include "platform/fuzz/RegistryFuzzEntry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vn::registry {
namespace {

TEST(RegistryFuzzCorpus, EveryKeptInputReadsBackAsItWasWritten)
{
    const QDir corpus(QStringLiteral(VN_REGISTRY_FUZZ_CORPUS));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 8) << "corpus missing: " << VN_REGISTRY_FUZZ_CORPUS;
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray input = file.readAll();
        EXPECT_TRUE(fuzz::readHiveText(reinterpret_cast<const std::uint8_t *>(input.constData()),
                                       std::size_t(input.size())))
            << name.toStdString();
    }
}

} // namespace
} // namespace vn::registry
