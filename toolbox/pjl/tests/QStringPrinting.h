#pragma once

// Lets GoogleTest show QString values in failure messages, with control characters escaped.

#include <QString>

#include <ostream>
#include <string>
#include <string_view>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\r':
            *out << "\\r";
            break;
        case u'\n':
            *out << "\\n";
            break;
        case u'\f':
            *out << "\\f";
            break;
        case 0x1B:
            *out << "\\e";
            break;
        default:
            *out << QString(c).toStdString();
        }
    }
    *out << '"';
}

// UTF-8 of a table text, for failure messages.
inline std::string narrow(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size())).toStdString();
}
