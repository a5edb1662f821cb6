// Replays the fuzzer's kept inputs through the harness's own entry, so that every input that
// once found a fault, and the seeds that reach each answer shape, stay checked in every build.

#include "toolbox/pjl/fuzz/PjlFuzzEntry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vn {
namespace {

TEST(FuzzCorpus, EveryKeptInputHoldsTheProperties)
{
    const QDir corpus(QStringLiteral(VN_PJL_FUZZ_CORPUS));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_GE(names.size(), 10) << "corpus missing: " << VN_PJL_FUZZ_CORPUS;
    for (const QString &name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray input = file.readAll();
        EXPECT_TRUE(RunPjlFuzzInput(reinterpret_cast<const std::uint8_t *>(input.constData()),
                                    std::size_t(input.size())))
            << name.toStdString();
    }
}

} // namespace
} // namespace vn
