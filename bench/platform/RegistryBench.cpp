// How long a registry read takes: open a key and read a value, as the Tool Box and the status
// window do for every printer lookup, on a hive of a few hundred keys.

#include "platform/Registry.h"
#include "platform/Registry_p.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using vn::RegistryHive;
using vn::RegistryKey;

// There are 300 driver keys, named VN C500 PCL through VN C799 PCL.
constexpr int kDrivers = 300;

const QString &driverKey(int i)
{
    // The key paths are formatted once on first use, so the timed loops include no string
    // building. Index i maps to model number 500 + i.
    static const std::vector<QString> keys = [] {
        std::vector<QString> all;
        for (int n = 0; n < kDrivers; ++n)
            all.push_back(QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\VN C%1 PCL")
                              .arg(500 + n));
        return all;
    }();
    return keys[static_cast<std::size_t>(i)];
}

// One hive of 300 printer-driver keys with five values each, plus the keys above them.
class Hive
{
public:
    // Created on the first hive() call and shared by every benchmark in the file. If the folder
    // cannot be created or the hive cannot be written, the program ends, since no benchmark could
    // run.
    Hive()
    {
        if (!m_dir.isValid()) {
            std::fprintf(stderr, "cannot create a temporary folder\n");
            std::exit(1);
        }
        // Through the environment, as programs find their registry.
        qputenv("VN_REGISTRY_DIR", QFile::encodeName(m_dir.path()));
        // The whole tree is written in a single modifyHive call: 300 driver keys with five values
        // each, 50 model keys and the keys above them. The callback reports through changed that
        // the hive was modified.
        const vn::RegistryStatus status = vn::registry::modifyHive(
            RegistryHive::LocalMachine, [](vn::registry::Node &root, bool &changed) {
                vn::registry::Node &varnel = root.ensureChild(QStringLiteral("SOFTWARE"))
                                                 .ensureChild(QStringLiteral("Varnel"));
                vn::registry::Node &monitor = varnel.ensureChild(QStringLiteral("Status Monitor"));
                vn::registry::Node &printers = monitor.ensureChild(QStringLiteral("Printers"));
                for (int i = 0; i < kDrivers; ++i) {
                    vn::registry::Node &driver =
                        printers.ensureChild(QStringLiteral("VN C%1 PCL").arg(500 + i));
                    // Fills one value slot. String values pass 0 as the dword, and the dword value
                    // passes an empty text, so each slot carries one meaningful field.
                    const auto put = [&](const QString &name, vn::RegistryValueType type,
                                         const QString &text, std::uint32_t dword) {
                        vn::registry::Value &value = driver.valueSlot(name);
                        value.type = type;
                        value.text = text;
                        value.dword = dword;
                    };
                    const QString folder =
                        QStringLiteral("C:\\Program Files\\Varnel\\VN C%1").arg(500 + i);
                    put(QStringLiteral("PrinterModel"), vn::RegistryValueType::String,
                        QStringLiteral("VN C%1").arg(500 + i), 0);
                    put(QStringLiteral("HELPPATH"), vn::RegistryValueType::String,
                        folder + QStringLiteral("\\Help\\"), 0);
                    put(QStringLiteral("CHARTPATH"), vn::RegistryValueType::String,
                        folder + QStringLiteral("\\Charts\\"), 0);
                    put(QStringLiteral("WAVPATH"), vn::RegistryValueType::String,
                        folder + QStringLiteral("\\Sounds\\"), 0);
                    put(QStringLiteral("LangID"), vn::RegistryValueType::Dword, QString(), 1033);
                }
                // Fifty extra keys under Users Guide make the hive larger without touching the
                // driver keys being read.
                for (int i = 0; i < 50; ++i)
                    varnel.ensureChild(QStringLiteral("Users Guide"))
                        .ensureChild(QStringLiteral("Model %1").arg(i));
                changed = true;
                return vn::RegistryStatus{};
            });
        if (!status) {
            std::fprintf(stderr, "%s\n", qPrintable(status.message));
            std::exit(1);
        }
    }

private:
    // The temporary folder lives as long as the static Hive, so the hive file exists for the whole
    // run.
    QTemporaryDir m_dir;
};

Hive &hive()
{
    static Hive instance;
    return instance;
}

void BM_OpenAndReadString(benchmark::State &state)
{
    // Calling hive() first keeps the one-time setup out of the timed loop.
    hive();
    int i = 0;
    // The index cycles through all 300 keys, so each iteration opens a different key than the one
    // before and pays the full open cost.
    for (auto _ : state) {
        RegistryKey key;
        QString text;
        if (!RegistryKey::open(RegistryHive::LocalMachine, driverKey(i++ % kDrivers),
                               RegistryKey::Access::Read, key) ||
            !key.readString(QStringLiteral("HELPPATH"), text, 260)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_OpenAndReadString);

void BM_OpenAndReadDword(benchmark::State &state)
{
    hive();
    int i = 0;
    for (auto _ : state) {
        RegistryKey key;
        std::uint32_t value = 0;
        if (!RegistryKey::open(RegistryHive::LocalMachine, driverKey(i++ % kDrivers),
                               RegistryKey::Access::Read, key) ||
            !key.readDword(QStringLiteral("LangID"), value)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_OpenAndReadDword);

// A read through a key opened once.
void BM_ReadDwordFromOpenKey(benchmark::State &state)
{
    hive();
    // The key is opened once, outside the loop, so only the value read on key 42 is timed.
    RegistryKey key;
    if (!RegistryKey::open(RegistryHive::LocalMachine, driverKey(42), RegistryKey::Access::Read,
                           key)) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        std::uint32_t value = 0;
        if (!key.readDword(QStringLiteral("LangID"), value)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadDwordFromOpenKey);

// The same read when another process has just changed the file: the hive is parsed again.
void BM_ReadAfterTheFileChanged(benchmark::State &state)
{
    hive();
    for (auto _ : state) {
        // Clearing the cache before every open makes each iteration load the hive file again.
        vn::registry::clearHiveCache();
        RegistryKey key;
        std::uint32_t value = 0;
        if (!RegistryKey::open(RegistryHive::LocalMachine, driverKey(7), RegistryKey::Access::Read,
                               key) ||
            !key.readDword(QStringLiteral("LangID"), value)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadAfterTheFileChanged)->Unit(benchmark::kMicrosecond);

// A write: lock, rewrite, fsync and rename of the whole hive.
void BM_WriteDword(benchmark::State &state)
{
    hive();
    RegistryKey key;
    // The key is opened with write access once. Each iteration stores the next counter value (1,
    // 2, 3 and so on) into a value the setup never created.
    if (!RegistryKey::open(RegistryHive::LocalMachine, driverKey(3), RegistryKey::Access::ReadWrite,
                           key)) {
        state.SkipWithError("open failed");
        return;
    }
    std::uint32_t n = 0;
    for (auto _ : state) {
        if (!key.writeDword(QStringLiteral("Counter"), ++n)) {
            state.SkipWithError("write failed");
            break;
        }
    }
}
// Milliseconds are used because each write rewrites the whole hive file.
BENCHMARK(BM_WriteDword)->Unit(benchmark::kMillisecond);

} // namespace
