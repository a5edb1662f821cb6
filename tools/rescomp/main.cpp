// vnrescomp: checks a resource folder (string tables and dialog templates in every supported
// language) and writes the C++ source of its ResourceBundle.
//
//   vnrescomp --symbol vn::toolBoxResources <resource folder> <output.cpp>

#include "tools/rescomp/BundleWriter.h"
#include "tools/rescomp/ResourceFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Writes the text in the local 8-bit encoding, followed by a newline.
void printLine(std::FILE *stream, const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vnrescomp"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Checks a resource folder (strings/<language>.txt, dialogs/<language>/<id>.dlg) and "
        u"writes the C++ source of its resource bundle."_s);
    parser.addHelpOption();
    const QCommandLineOption symbolOption(
        u"symbol"_s, u"Qualified name of the function returning the bundle."_s, u"name"_s);
    parser.addOption(symbolOption);
    parser.addPositionalArgument(u"folder"_s, u"The resource folder."_s);
    parser.addPositionalArgument(u"output"_s, u"The C++ source to write."_s);
    // process prints help or an option error and ends the program itself.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const QString symbol = parser.value(symbolOption);
    // Exit code 2 marks a wrong command line, while 1 marks faults in the folder or in writing the
    // output.
    if (args.size() != 2 || symbol.isEmpty()) {
        printLine(stderr, u"vnrescomp: usage: vnrescomp --symbol <name> <folder> <output.cpp>"_s);
        return 2;
    }
    if (!vn::BundleWriter::isValidSymbol(symbol)) {
        printLine(stderr,
                  u"vnrescomp: error: \"%1\" is not a C++ name like vn::myResources"_s.arg(symbol));
        return 2;
    }
    // The cleaned path appears in the messages and is passed to the writer, so "res/./x/" becomes
    // "res/x".
    const QString folder = QDir::cleanPath(args[0]);
    const QString output = args[1];

    vn::ResourceFolder resources;
    QStringList errors;
    const bool ok = resources.load(folder, errors);
    if (!ok) {
        for (const QString &line : errors)
            printLine(stderr, line);
        // A stale bundle must not be linked after its sources went wrong.
        QFile::remove(output);
        // The count is of the collected messages, one per fault found.
        printLine(
            stderr,
            u"vnrescomp: %1 error(s) in %2; no bundle written"_s.arg(errors.size()).arg(folder));
        return 1;
    }

    // QSaveFile writes to a temporary file and replaces the output only on commit, so a failed
    // write leaves the previous file in place.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly)) {
        printLine(stderr, u"%1: error: cannot write: %2"_s.arg(output, file.errorString()));
        return 1;
    }
    file.write(vn::BundleWriter::write(resources, symbol, folder));
    // Write errors surface here, since commit fails when the earlier write did.
    if (!file.commit()) {
        printLine(stderr, u"%1: error: cannot write: %2"_s.arg(output, file.errorString()));
        return 1;
    }
    return 0;
}
