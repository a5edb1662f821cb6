// Costs of the resource loader: loading a text, building the loader with the language choice
// cached (it is built wherever a text is needed), the uncached registry choice, and loading a
// dialog template (parsed on each load).

#include "platform/Registry.h"
#include "resources/LanguageResources.h"

#include <QTemporaryDir>

#include <array>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace vn::bench {
const ResourceBundle &fixtureResources();
} // namespace vn::bench

namespace {

using vn::LanguageResources;

// A private machine hive whose driver key says Russian.
class RussianRegistry
{
public:
    // Points the machine hive at a file in the temporary folder and writes LangID 1049 into the
    // driver's key. It then resets the cached language choice so the next construction reads the
    // new value.
    RussianRegistry()
    {
        vn::RegistryLocation::setHiveFile(vn::RegistryHive::LocalMachine,
                                          m_dir.filePath(u"HKEY_LOCAL_MACHINE.reg"_s));
        vn::RegistryKey key;
        vn::RegistryKey::create(vn::RegistryHive::LocalMachine,
                                u"SOFTWARE\\Varnel\\Status Monitor\\Printers\\"_s +
                                    LanguageResources::driverName(),
                                QString(), key);
        key.writeDword(u"LangID"_s, 1049);
        LanguageResources::resetChoice();
    }
    // Resets the choice again and sets the machine hive file to an empty path, so later benchmarks
    // do not see this registry.
    ~RussianRegistry()
    {
        LanguageResources::resetChoice();
        vn::RegistryLocation::setHiveFile(vn::RegistryHive::LocalMachine, QString());
    }
    RussianRegistry(const RussianRegistry &) = delete;
    RussianRegistry &operator=(const RussianRegistry &) = delete;

private:
    QTemporaryDir m_dir;
};

void BM_LoadText(benchmark::State &state)
{
    // state.range(0) is the language given by Arg, so this benchmark runs once with 1033 and once
    // with 1049.
    const LanguageResources resources(vn::toolBoxResources(), vn::LanguageId(state.range(0)));
    std::array<char16_t, LanguageResources::kDefaultBufferChars> buffer;
    for (auto _ : state) {
        const int length = resources.LoadText(5561, buffer.data(), sizeof(buffer));
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_LoadText)->Arg(1033)->Arg(1049);

void BM_TextAsQString(benchmark::State &state)
{
    const LanguageResources resources(vn::toolBoxResources(), 1033);
    for (auto _ : state) {
        QString text = resources.Text(5561);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_TextAsQString);

void BM_ConstructCachedChoice(benchmark::State &state)
{
    RussianRegistry registry;
    // The first construction, outside the loop, makes the cached choice. A skip is reported if it
    // did not produce 1049.
    if (LanguageResources().Language() != 1049) // makes the choice once
        state.SkipWithError("the language choice did not read the registry");
    // From here on, each construction uses only the cached choice.
    for (auto _ : state) {
        LanguageResources resources;
        benchmark::DoNotOptimize(resources);
    }
}
BENCHMARK(BM_ConstructCachedChoice);

void BM_ChooseLanguageUncached(benchmark::State &state)
{
    RussianRegistry registry;
    const QString driver = LanguageResources::driverName();
    // chooseLanguage is called directly each time, so no iteration benefits from the cached
    // choice.
    for (auto _ : state) {
        vn::LanguageId language = LanguageResources::chooseLanguage(driver);
        benchmark::DoNotOptimize(language);
    }
}
BENCHMARK(BM_ChooseLanguageUncached);

void BM_LoadDialogTemplate(benchmark::State &state)
{
    const LanguageResources resources(vn::bench::fixtureResources(), 1049);
    for (auto _ : state) {
        auto dialog = resources.LoadDialogTemplate(100);
        benchmark::DoNotOptimize(dialog);
    }
}
BENCHMARK(BM_LoadDialogTemplate);

} // namespace
