#pragma once

#include "resources/ResourceBundle.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QApplication;

namespace vn::test::controls {

// The widgets application the control tests need (created once, never destroyed).
QApplication &application();

// An English-only string table built from `texts` (id -> text), for lists whose labels the
// real tables do not have. The bundle stays valid as long as the object lives.
class StringBundle
{
public:
    explicit StringBundle(const std::map<unsigned, QString> &texts);
    const ResourceBundle &bundle() const { return m_bundle; }

private:
    std::map<std::uint16_t, std::u16string> m_blockData;
    std::vector<StringBlock> m_blocks;
    LanguageTable m_table{};
    ResourceBundle m_bundle{};
};

} // namespace vn::test::controls
