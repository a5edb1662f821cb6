// Checks over the Tool Box's own compiled-in resources.

#include "resources/LanguageResources.h"

#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

// The ids of the English table, read from its blocks.
std::vector<unsigned> englishIds()
{
    // Left empty when there is no English table, which makes the next test stop at its
    // ASSERT_FALSE.
    std::vector<unsigned> ids;
    const LanguageTable *english = toolBoxResources().table(kEnglishLanguage);
    if (!english)
        return ids;
    for (std::size_t b = 0; b < english->blockCount; ++b) {
        const StringBlock &block = english->blocks[b];
        const char16_t *entry = block.data;
        // Each block holds exactly 16 entries, each a length unit followed by that many text
        // units; a length of 0 marks an absent id. The block number is id / 16 + 1, so id 100 sits
        // in block 7 at entry 4, and (7 - 1) * 16 + 4 gives 100.
        for (unsigned i = 0; i < 16; ++i) {
            if (*entry != 0)
                ids.push_back((block.number - 1u) * 16u + i);
            // Skips the length unit and the text that follows it.
            entry += 1 + *entry;
        }
    }
    return ids;
}

TEST(ToolBoxResourcesTest, HoldsExactlyTheElevenLanguagesInOrder)
{
    const ResourceBundle &bundle = toolBoxResources();
    // The comparison is element by element, so the bundle must hold the languages in exactly the
    // order of kSupportedLanguages.
    ASSERT_EQ(bundle.languageCount, kSupportedLanguages.size());
    for (std::size_t i = 0; i < kSupportedLanguages.size(); ++i)
        EXPECT_EQ(bundle.languages[i].language, kSupportedLanguages[i]);
}

TEST(ToolBoxResourcesTest, EveryLanguageHasEveryEnglishString)
{
    const std::vector<unsigned> ids = englishIds();
    ASSERT_FALSE(ids.empty());
    // The buffer holds 0x10000 UTF-16 units, and LoadText is given its size in bytes. A result
    // above 0 counts as the string being present.
    std::vector<char16_t> buffer(0x10000);
    for (LanguageId language : kSupportedLanguages) {
        const LanguageResources resources(toolBoxResources(), language);
        for (unsigned id : ids) {
            EXPECT_GT(resources.LoadText(id, buffer.data(), buffer.size() * sizeof(char16_t)), 0)
                << "string " << id << " of language " << language;
        }
    }
}

TEST(ToolBoxResourcesTest, EveryLanguageHasEveryEnglishTemplateAndItParses)
{
    const LanguageTable *english = toolBoxResources().table(kEnglishLanguage);
    ASSERT_NE(english, nullptr);
    for (std::size_t d = 0; d < english->dialogCount; ++d) {
        const int id = english->dialogs[d].id;
        const std::optional<DialogTemplate> reference =
            LanguageResources(toolBoxResources(), kEnglishLanguage).LoadDialogTemplate(id);
        ASSERT_TRUE(reference.has_value()) << "dialog " << id;
        for (LanguageId language : kSupportedLanguages) {
            const std::optional<DialogTemplate> dialog =
                LanguageResources(toolBoxResources(), language).LoadDialogTemplate(id);
            ASSERT_TRUE(dialog.has_value()) << "dialog " << id << " of language " << language;
            for (const DialogControl &control : reference->controls) {
                // A control with id -1 cannot be looked up by id, so only controls with real ids
                // are required in every translation.
                if (control.id == -1)
                    continue;
                EXPECT_NE(dialog->control(control.id), nullptr)
                    << "control " << control.id << " of dialog " << id << ", " << language;
            }
        }
    }
}

TEST(ToolBoxResourcesTest, StartUpMessagesAreThere)
{
    const LanguageResources english(toolBoxResources(), kEnglishLanguage);
    EXPECT_EQ(english.Text(5551), u"Tool Box"_s);
    EXPECT_EQ(english.Text(5561), u"Supported printers are not installed in the system."_s);
}

} // namespace
} // namespace vn
