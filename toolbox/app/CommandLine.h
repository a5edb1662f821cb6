#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vn {

// The Tool Box's command line, one text as the program received it:
//   "/P:"name                    serve the queue `name` (everything after the third character)
//   "/G:"model ["/T:"n] ["/D:"n]  let the user choose a queue of that model; first tab, function
// Switches are found in any letter case; "/P:" wins over every other switch.
struct CommandLine
{
    enum class Kind
    {
        None,        // no usable switch: the program ends without a word
        Printer,     // "/P:"
        SelectModel, // "/G:"
    };

    // Printer names are held in 260 UTF-16 units with the terminator.
    static constexpr qsizetype kMaxPrinterName = 259;

    Kind kind = Kind::None;
    QString text;           // the command line as received
    QString printerName;    // "/P:"
    QString model;          // "/G:"
    int firstTab = -1;      // "/T:"; -1 when absent
    int firstFunction = -1; // "/D:"; -1 when absent

    static CommandLine parse(const QString &text);
    // The printer name does not fit the name buffer.
    bool printerNameTooLong() const { return printerName.size() > kMaxPrinterName; }
};

// Joins program arguments into the one command-line text the switches are read from.
QString commandLineText(const QStringList &arguments);

// The value of `switchText` ("/G:") in `text`: what follows it up to the next " /" or the end,
// without leading and trailing blanks. Nothing when the switch is absent. Letter case of the
// switch does not count.
std::optional<QString> switchValue(const QString &text, const QString &switchText);

// A decimal number as the C library's wtoi reads it: optional blanks and sign, then digits up to
// the first other character; 0 when there are none.
int decimalValue(const QString &text);

// What the running instance makes of the command line a second instance passed with message
// 1524 (upper-cased, at most 256 characters): the tab to select and the function within it (0
// when "/D:" is absent). Nothing when there is no "/T:" value: then nothing is to be done.
struct InstanceRequest
{
    int tab = 0;
    int function = 0;
};
std::optional<InstanceRequest> parseInstanceRequest(const QString &commandLine);

} // namespace vn
