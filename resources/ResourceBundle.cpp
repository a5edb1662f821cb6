/*
 * Linear lookups: the first control with a given id, the first table of a given language; null
 * when none matches.
 */
#include "resources/ResourceBundle.h"

namespace vn {

const DialogControl *DialogTemplate::control(int controlId) const
{
    for (const DialogControl &c : controls) {
        if (c.id == controlId)
            return &c;
    }
    return nullptr;
}

const LanguageTable *ResourceBundle::table(LanguageId language) const
{
    for (std::size_t i = 0; i < languageCount; ++i) {
        if (languages[i].language == language)
            return &languages[i];
    }
    return nullptr;
}

} // namespace vn
