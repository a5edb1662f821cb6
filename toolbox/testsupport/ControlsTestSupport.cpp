#include "toolbox/testsupport/ControlsTestSupport.h"

#include <QApplication>

namespace vn::test::controls {

QApplication &application()
{
    if (!qApp) {
        static int argc = 1;
        static char name[] = "vntoolboxapp_tests";
        static char *argv[] = {name, nullptr};
        // Never destroyed: tearing a QApplication down among the static objects at exit
        // crashes in Qt's own input devices.
        new QApplication(argc, argv);
    }
    return *qobject_cast<QApplication *>(qApp);
}

StringBundle::StringBundle(const std::map<unsigned, QString> &texts)
{
    // Blocks of 16 length-prefixed entries, number id / 16 + 1, as the resource compiler
    // lays them out.
    std::map<std::uint16_t, std::array<QString, 16>> entries;
    for (const auto &[id, text] : texts)
        entries[std::uint16_t(id / 16 + 1)][id % 16] = text;
    for (const auto &[number, block] : entries) {
        std::u16string &data = m_blockData[number];
        for (const QString &text : block) {
            data.push_back(char16_t(text.size()));
            data.append(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
        }
    }
    for (const auto &[number, data] : m_blockData)
        m_blocks.push_back({number, data.data()});
    m_table = {kEnglishLanguage, m_blocks.data(), m_blocks.size(), nullptr, 0};
    m_bundle = {&m_table, 1};
}

} // namespace vn::test::controls
