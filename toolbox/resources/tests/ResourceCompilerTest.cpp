// Runs vnrescomp on copies of the fixture folder with one fault each and checks that the build
// step fails with the file and line of the fault.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;

namespace vn {
namespace {

// Both paths come from build-time macros. Every test runs the tool at kRescomp on a copy of
// kFixture, so the fixture folder itself is never edited.
const QString kRescomp = QStringLiteral(VN_RESCOMP_PATH);
const QString kFixture = QStringLiteral(VN_RESOURCE_FIXTURE_DIR);

// exitCode keeps -1 when the tool did not finish normally, so a check against 0, 1 or 2 still
// fails in that case.
struct RunResult
{
    int exitCode = -1;
    QString errors;
};

// Waits up to 60 seconds for the tool. If it cannot start, times out or crashes, it returns the
// default result with exitCode -1 and no text. Only standard error is captured, decoded with the
// local 8-bit encoding; standard output is dropped.
RunResult runRescomp(const QStringList &arguments)
{
    QProcess process;
    process.start(kRescomp, arguments);
    RunResult result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// Copies regular files only, recursing into subfolders, so empty folders are not reproduced. It
// stops with false at the first folder or file that cannot be created. QFile::copy does not
// overwrite, so `to` must not already hold these files.
bool copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // For example, from "/fx" and source "/fx/strings/1033.txt", the relative path is
        // "strings/1033.txt" and the target is to + "/strings/1033.txt".
        const QString target = to + u'/' + QDir(from).relativeFilePath(source);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// A change to one file of the copied folder.
struct Edit
{
    // ReplaceLine edits the first line that matches `anchor`. RemoveFile deletes `file`. WriteFile
    // creates `file`, or truncates it, and writes `replacement`; the cases pass a null anchor for
    // the last two kinds.
    enum Kind
    {
        ReplaceLine,
        RemoveFile,
        WriteFile
    } kind;
    // Relative to the copied folder, with '/' separators.
    const char *file;
    const char *anchor;     // ReplaceLine: the first line containing this is replaced
    // A replacement holding '\n' inserts extra lines after the anchor's place, which is why some
    // cases report the anchor's line plus one.
    QByteArray replacement; // the new line(s); empty removes the line; WriteFile: the content
};

struct FaultCase
{
    const char *name;
    Edit edit;
    const char *reportedFile; // relative to the folder
    int lineOffset;           // reported line minus the anchor's line; -1: no line
    const char *message;
};

// googletest calls this to print a parameter in failure output, so a failing case shows its name
// instead of raw bytes.
void PrintTo(const FaultCase &c, std::ostream *out)
{
    *out << c.name;
}

class ResourceCompilerTest : public testing::Test
{
protected:
    // Each test gets a fresh temporary folder holding the copy "res", with the output path
    // "bundle.cpp" beside the copy rather than inside it. A failed ASSERT here ends the test
    // before its body runs.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(u"res"_s);
        ASSERT_TRUE(copyFolder(kFixture, m_folder));
        m_output = m_dir.filePath(u"bundle.cpp"_s);
    }

    // Applies the edit; returns the 1-based line of the anchor (0 when there is none).
    int apply(const Edit &edit)
    {
        // Problems are recorded with EXPECT rather than ASSERT, so the test goes on running the
        // tool; apply then returns 0.
        const QString path = m_folder + u'/' + QString::fromUtf8(edit.file);
        if (edit.kind == Edit::RemoveFile) {
            EXPECT_TRUE(QFile::remove(path)) << edit.file;
            return 0;
        }
        QFile file(path);
        // mkpath lets a case create files in new folders such as "dialogs/2057". A WriteOnly open
        // truncates any existing file.
        if (edit.kind == Edit::WriteFile) {
            EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(edit.replacement);
            return 0;
        }
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << edit.file;
        // Splitting on '\n' yields a final empty element when the file ends with a newline, and
        // join restores it. For example, "a\nb\n" gives ["a","b",""], which joins back to
        // "a\nb\n".
        QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // This is a substring test, and only the first matching line is changed. Later lines
            // that also contain the anchor stay as they are.
            if (!lines[i].contains(edit.anchor))
                continue;
            // Removing the line shifts every following line up by one.
            if (edit.replacement.isEmpty())
                lines.removeAt(i);
            else
                lines[i] = edit.replacement;
            // The file was closed after reading, so it is reopened with Truncate before the edited
            // text is written.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(lines.join('\n'));
            // The line is 1-based. The first line of the replacement takes this number, and
            // lineOffset counts from it.
            return int(i) + 1;
        }
        // Records a failure and returns 0, so the expected location is likely to be wrong as well.
        ADD_FAILURE() << "anchor not found: " << edit.anchor;
        return 0;
    }

    RunResult compile()
    {
        // The symbol "vn::test::bundle" is what GoodFolderCompiles later finds as nested
        // namespaces in the output.
        return runRescomp({u"--symbol"_s, u"vn::test::bundle"_s, m_folder, m_output});
    }

    // QTemporaryDir removes the folder and everything in it when the fixture is destroyed.
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_output;
};

class ResourceFaultTest : public ResourceCompilerTest, public testing::WithParamInterface<FaultCase>
{};

TEST_P(ResourceFaultTest, FailsWithFileAndLine)
{
    const FaultCase &c = GetParam();
    // The edit is applied first. Writing the stale bundle afterwards keeps the edit from depending
    // on the output file.
    const int anchorLine = apply(c.edit);
    // A bundle from an earlier good run must not survive a failed one.
    {
        // An output file already exists when the tool runs, so the check at the end proves that a
        // failed run removes an existing bundle and not merely that it never writes one.
        QFile stale(m_output);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("// stale\n");
    }
    const RunResult result = compile();
    // Exit code 1 marks faults in the resources; RefusesBadArguments shows that bad command lines
    // give 2.
    EXPECT_EQ(result.exitCode, 1) << result.errors.toStdString();
    const QString where = m_folder + u'/' + QString::fromUtf8(c.reportedFile) +
                          (c.lineOffset >= 0 ? u":%1"_s.arg(anchorLine + c.lineOffset) : QString());
    const QString expected = where + u": error: "_s + QString::fromUtf8(c.message);
    // This uses contains rather than equality because the tool may report other faults in the same
    // run.
    EXPECT_TRUE(result.errors.contains(expected))
        << "expected: " << expected.toStdString() << "\ngot:\n"
        << result.errors.toStdString();
    EXPECT_FALSE(QFile::exists(m_output));
}

// Each case breaks the copied fixture in one way. A case that removes the anchor line or a whole
// file, or writes a new file, expects a report without a line. The last case expects the report on
// the folder "dialogs/2057" rather than on the file written into it.
INSTANTIATE_TEST_SUITE_P(
    Faults, ResourceFaultTest,
    testing::Values(
        FaultCase{"text without quotes",
                  {Edit::ReplaceLine, "strings/1033.txt", "100 \"Hello\"", "100 Hello"},
                  "strings/1033.txt",
                  0,
                  "expected one blank and a quoted text after string id 100"},
        FaultCase{"two blanks before the text",
                  {Edit::ReplaceLine, "strings/1033.txt", "100 \"Hello\"", "100  \"Hello\""},
                  "strings/1033.txt",
                  0,
                  "expected one blank and a quoted text after string id 100"},
        FaultCase{"duplicate id",
                  {Edit::ReplaceLine, "strings/1033.txt", "16 \"Sixteen\"",
                   "16 \"Sixteen\"\n16 \"Again\""},
                  "strings/1033.txt",
                  1,
                  "duplicate string id 16 (first on line 6)"},
        FaultCase{"ids out of order",
                  {Edit::ReplaceLine, "strings/1033.txt", "101 \"0123456789\"",
                   "101 \"0123456789\"\n99 \"Ninety-nine\""},
                  "strings/1033.txt",
                  1,
                  "string id 99 is out of order: it follows 101"},
        FaultCase{"unknown escape",
                  {Edit::ReplaceLine, "strings/1033.txt", "100 \"Hello\"", "100 \"Hel\\qlo\""},
                  "strings/1033.txt",
                  0,
                  "unknown escape \\q"},
        FaultCase{"unclosed quote",
                  {Edit::ReplaceLine, "strings/1033.txt", "100 \"Hello\"", "100 \"Hello"},
                  "strings/1033.txt",
                  0,
                  "the quoted text is not closed on its line"},
        FaultCase{"text after the closing quote",
                  {Edit::ReplaceLine, "strings/1031.txt", "100 \"", "100 \"Hallo\" # Gruss"},
                  "strings/1031.txt",
                  0,
                  "unexpected text after the closing quote of string 100"},
        FaultCase{"id beyond 16 bits",
                  {Edit::ReplaceLine, "strings/1033.txt", "65535 ", "65536 \"Too far\""},
                  "strings/1033.txt",
                  0,
                  "string id 65536 is out of range"},
        FaultCase{"invalid UTF-8",
                  {Edit::ReplaceLine, "strings/1036.txt", "100 \"", "100 \"Salut \xff\""},
                  "strings/1036.txt",
                  0,
                  "the line is not valid UTF-8"},
        FaultCase{"LANGUAGE of another table",
                  {Edit::ReplaceLine, "strings/1036.txt", "LANGUAGE 1036", "LANGUAGE 1031"},
                  "strings/1036.txt",
                  0,
                  "LANGUAGE 1031 in the table of language 1036"},
        FaultCase{
            "entry before LANGUAGE",
            {Edit::ReplaceLine, "strings/1043.txt", "LANGUAGE 1043", "1 \"Een\"\nLANGUAGE 1043"},
            "strings/1043.txt",
            0,
            "a LANGUAGE line must come before the first string"},
        FaultCase{"translation lacks an English id",
                  {Edit::ReplaceLine, "strings/1040.txt", "5561 \"", ""},
                  "strings/1040.txt",
                  -1,
                  "string 5561 is missing (English has it at "},
        FaultCase{"translation has an id English lacks",
                  {Edit::ReplaceLine, "strings/1049.txt", "100 \"",
                   "99 \"\xd0\x9b\xd0\xb8\xd1\x88\xd0\xbd\xd1\x8f\xd1\x8f\"\n100 \"Privet\""},
                  "strings/1049.txt",
                  0,
                  "string 99 is not in the English table"},
        FaultCase{"translation's text is empty",
                  {Edit::ReplaceLine, "strings/1040.txt", "5561 \"", "5561 \"\""},
                  "strings/1040.txt",
                  0,
                  "string 5561 is empty (English has a text at "},
        FaultCase{"a language's table is missing",
                  {Edit::RemoveFile, "strings/1053.txt", nullptr, {}},
                  "strings/1053.txt",
                  -1,
                  "the string table of language 1053 is missing"},
        FaultCase{"table of an unsupported language",
                  {Edit::WriteFile, "strings/2057.txt", nullptr, "LANGUAGE 2057\n1 \"One\"\n"},
                  "strings/2057.txt",
                  -1,
                  "not a string table of a supported language"},
        FaultCase{"dialog statement without comma",
                  {Edit::ReplaceLine, "dialogs/1033/100.dlg", "CTEXT",
                   "    CTEXT \"Black\" 207, 145, 81, 34, 10"},
                  "dialogs/1033/100.dlg",
                  0,
                  "expected a comma before the control id"},
        FaultCase{"unknown style name",
                  {Edit::ReplaceLine, "dialogs/1030/100.dlg", "GROUPBOX",
                   "    GROUPBOX \"\", IDC_STATIC, 10, 10, 125, 60, BS_FLATTENED"},
                  "dialogs/1030/100.dlg",
                  0,
                  "unknown style name \"BS_FLATTENED\""},
        FaultCase{"unsupported window class",
                  {Edit::ReplaceLine, "dialogs/1036/100.dlg", "SysListView32",
                   "    CONTROL \"\", 160, \"SysGadget\", 0, 150, 90, 120, 40"},
                  "dialogs/1036/100.dlg",
                  0,
                  "unsupported window class \"SysGadget\""},
        FaultCase{
            "template id differs from the file name",
            {Edit::ReplaceLine, "dialogs/1033/100.dlg", "DIALOGEX", "101 DIALOGEX 0, 0, 280, 220"},
            "dialogs/1033/100.dlg",
            0,
            "the template says dialog 101 but the file is 100.dlg"},
        FaultCase{"translation lacks an English template",
                  {Edit::RemoveFile, "dialogs/1040/100.dlg", nullptr, {}},
                  "dialogs/1040/100.dlg",
                  -1,
                  "dialog template 100 is missing (English has "},
        FaultCase{"translated template has a control English lacks",
                  {Edit::ReplaceLine, "dialogs/1049/100.dlg", "CHECKBOX        \"Check\"",
                   "    CHECKBOX        \"Check\", 151, 150, 140, 60, 10\n"
                   "    LTEXT           \"Extra\", 999, 10, 150, 60, 10"},
                  "dialogs/1049/100.dlg",
                  1,
                  "control 999 is not in the English template"},
        FaultCase{"translation has a template English lacks",
                  {Edit::WriteFile, "dialogs/1036/101.dlg", nullptr,
                   "101 DIALOGEX 0, 0, 1, 1\nBEGIN\nEND\n"},
                  "dialogs/1036/101.dlg",
                  -1,
                  "dialog template 101 is not in English"},
        FaultCase{"stray file among the templates",
                  {Edit::WriteFile, "dialogs/1033/notes.txt", nullptr, "notes\n"},
                  "dialogs/1033/notes.txt",
                  -1,
                  "not a dialog template file"},
        FaultCase{"templates of an unsupported language",
                  {Edit::WriteFile, "dialogs/2057/100.dlg", nullptr, "100 DIALOGEX 0, 0, 1, 1\n"},
                  "dialogs/2057",
                  -1,
                  "not a dialog folder of a supported language"}));

// The control check reports the translated template's header line; the English line of the
// control is part of the message. Checked apart because the anchor is removed.
TEST_F(ResourceCompilerTest, MissingControlNamesTheEnglishLine)
{
    apply({Edit::ReplaceLine, "dialogs/1049/100.dlg", "CHECKBOX        \"Check\"", ""});
    const RunResult result = compile();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains(m_folder +
                                       u"/dialogs/1049/100.dlg:2: error: control 151 "
                                       u"is missing (English has it at "_s +
                                       m_folder + u"/dialogs/1033/100.dlg:18)"_s))
        << result.errors.toStdString();
}

TEST_F(ResourceCompilerTest, ReportsEveryFaultOfARun)
{
    apply({Edit::ReplaceLine, "strings/1033.txt", "100 \"Hello\"", "100 Hello"});
    apply({Edit::ReplaceLine, "strings/1033.txt", "101 ", "101 \"0123456789"});
    const RunResult result = compile();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.contains(m_folder + u"/strings/1033.txt:7: error:"_s));
    EXPECT_TRUE(result.errors.contains(m_folder + u"/strings/1033.txt:8: error:"_s));
}

// The untouched copy must build with exit 0 and an empty standard error. The 1049 entry lists its
// fields in LanguageTable order (language, blocks, block count, dialogs, dialog count), so the
// fixture's 1049 table has 6 blocks and 1 dialog.
TEST_F(ResourceCompilerTest, GoodFolderCompiles)
{
    const RunResult result = compile();
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.toStdString();
    QFile output(m_output);
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    const QByteArray text = output.readAll();
    EXPECT_TRUE(text.contains("namespace vn {\nnamespace test {\n"));
    EXPECT_TRUE(text.contains("const vn::ResourceBundle &bundle()"));
    EXPECT_TRUE(text.contains("{1049, k1049_blocks, 6, k1049_dialogs, 1}"));
}

// Exit 2 comes from a missing --symbol, a symbol part that begins with a digit, and a missing
// output argument. A folder that does not exist is a resource fault instead: exit 1, with the
// error reported on that path.
TEST_F(ResourceCompilerTest, RefusesBadArguments)
{
    EXPECT_EQ(runRescomp({m_folder, m_output}).exitCode, 2);
    EXPECT_EQ(runRescomp({u"--symbol"_s, u"vn::1bad"_s, m_folder, m_output}).exitCode, 2);
    EXPECT_EQ(runRescomp({u"--symbol"_s, u"vn::x"_s, m_folder}).exitCode, 2);
    const RunResult missing =
        runRescomp({u"--symbol"_s, u"vn::x"_s, m_dir.filePath(u"nowhere"_s), m_output});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.errors.contains(u"nowhere: error: no such resource folder"_s));
}

} // namespace
} // namespace vn
