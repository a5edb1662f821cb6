#include "platform/fuzz/RegistryFuzzEntry.h"

#include "platform/Registry_p.h"

#include <optional>

namespace vn::registry::fuzz {
namespace {

// The text a hive file holds for `text`, or nothing when the file would be set aside as damaged.
std::optional<QByteArray> hiveTextOf(const QByteArray &text)
{
    std::vector<TextSection> sections;
    Node root;
    QString problem;
    if (!parseRegistryText(text, sections, &problem) || !buildHive(sections, root, &problem)) {
        // A refusal always says where and why.
        if (problem.isEmpty())
            return QByteArray();
        return std::nullopt;
    }
    return hiveFileText(root, RegistryHive::LocalMachine);
}

} // namespace

bool readHiveText(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto first = hiveTextOf(input);
    if (!first)
        return true;
    if (first->isEmpty())
        return false;
    // What the registry writes it must read back unchanged.
    const auto second = hiveTextOf(*first);
    return second && *second == *first;
}

} // namespace vn::registry::fuzz
