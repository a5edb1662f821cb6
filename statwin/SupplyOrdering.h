#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace vn {
class ProcessLauncher;
class StatusManagerLink;
} // namespace vn

namespace vn::statwin {

// What the reorder program is told about the printer.
struct ReorderFacts
{
    QString printerName;
    QString serviceTag;
    std::uint32_t displayLanguage = 0;    // "DisplayLang"
    std::array<std::uint8_t, 4> levels{}; // "TonerRemain": Yellow, Magenta, Cyan, Black
    std::uint32_t cartridgeSizeFlags = 0; // 0x1 Yellow ... 0x1000000 Black: standard capacity
};

// One option of the reorder command line: its text in the command line (`/LP:"Office"`) and
// the argument the program receives (`/LP:Office`), quotes being command-line syntax only.
struct ReorderOption
{
    QString text;
    QString argument;
};

// The reorder program's code of the printer's panel language ("99" for one not listed).
QString displayLanguageCode(std::uint32_t displayLang);
// The cartridge-size flags of a "PrinterOptConfig" value (a count and 8-byte entries).
std::uint32_t cartridgeSizeFlags(const std::vector<char> &optConfig);
// The service tag of a "ServiceTag" value (UTF-16 up to its terminator).
QString serviceTagOf(const std::vector<char> &value);

// The options in command order; none when the printer name is empty.
std::vector<ReorderOption> reorderOptions(const ReorderFacts &facts);
// The command line text: the options' texts joined by blanks.
QString reorderCommandLine(const std::vector<ReorderOption> &options);
// The program's arguments, one per option.
QStringList reorderArguments(const std::vector<ReorderOption> &options);

// Keeps the last command line under "SOFTWARE\Varnel\Reorder\ServiceTag" in a value named by the
// service tag: through the status manager when it offers RegSetValueHKLM, else directly. False
// when the tag is empty or the write failed.
bool storeReorderCommandLine(StatusManagerLink *link, const QString &serviceTag,
                             const QString &commandLine);
// Starts the reorder program with the options as its arguments, detached. False (logged) when
// there is no program, no options or it did not start.
bool startReorderProgram(const QString &program, const std::vector<ReorderOption> &options,
                         ProcessLauncher *launcher = nullptr);

} // namespace vn::statwin
