/*
 * Loads a resource folder into one LanguageSource per supported language and checks it, collecting
 * faults as "file:line: kind: text" messages and going on after each one rather than stopping.
 * load first seeds one slot per language, then loadStrings parses each strings/<id>.txt and
 * loadDialogs decodes and parses each dialogs/<id>/<n>.dlg. Only when neither step added an error
 * does checkAgainstEnglish compare each translation with the English sources. source() finds a
 * slot by language and depends on load having filled m_languages first.
 */
#include "tools/rescomp/ResourceFolder.h"

#include "resources/DialogScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <set>

using namespace Qt::StringLiterals;

namespace vn {

namespace {

// Joins the supported ids into "a, b, c" for the error texts that list the accepted names.
QString languageList()
{
    QStringList ids;
    for (LanguageId id : kSupportedLanguages)
        ids.append(QString::number(id));
    return ids.join(u", "_s);
}

// The language of a folder or file base name, when it is one of the supported ones.
std::optional<LanguageId> supportedLanguage(const QString &name)
{
    bool ok = false;
    const uint value = name.toUInt(&ok, 10);
    // The round trip through QString::number accepts only the plain decimal form, so "09" fails
    // even though toUInt reads it as 9.
    if (!ok || name != QString::number(value))
        return std::nullopt;
    for (LanguageId id : kSupportedLanguages) {
        if (id == value)
            return id;
    }
    return std::nullopt;
}

// Entries skipped here are neither loaded nor reported as errors.
bool ignoredName(const QString &name)
{
    // Editor back-ups and hidden files are not resources.
    return name.startsWith(u'.') || name.endsWith(u'~');
}

QString message(const QString &file, int line, const QString &kind, const QString &text)
{
    // A line of 0 or less means no line is known: "a.txt: error: text" instead of "a.txt:3: error:
    // text".
    if (line > 0)
        return u"%1:%2: %3: %4"_s.arg(file).arg(line).arg(kind, text);
    return u"%1: %2: %3"_s.arg(file, kind, text);
}

// On failure the error is appended and bytes is left untouched.
bool readFile(const QString &path, QByteArray &bytes, QStringList &errors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        errors.append(message(path, 0, u"error"_s, u"cannot read: %1"_s.arg(file.errorString())));
        return false;
    }
    bytes = file.readAll();
    return true;
}

// UTF-8 to text with "\n" line ends; the first line that is not UTF-8 is a fault.
bool decodeUtf8Lines(const QByteArray &bytes, QString &text, int &badLine)
{
    QByteArrayView rest(bytes);
    // A leading UTF-8 byte order mark is dropped so it does not become part of the first line's
    // text.
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    text.clear();
    int line = 0;
    while (!rest.isEmpty()) {
        ++line;
        // "a\r\nb" gives the lines "a" and "b" and the text "a\nb". A final '\n' adds no empty
        // last line, because the loop stops once rest is empty.
        const qsizetype newline = rest.indexOf('\n');
        QByteArrayView bytesOfLine = newline < 0 ? rest : rest.first(newline);
        rest = newline < 0 ? QByteArrayView() : rest.sliced(newline + 1);
        if (bytesOfLine.endsWith('\r'))
            bytesOfLine.chop(1);
        // A fresh decoder per line ties a decoding error to the line it is in.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(bytesOfLine);
        if (decoder.hasError()) {
            // Lines count from 1. On failure text holds only the lines before the bad one.
            badLine = line;
            return false;
        }
        text += decoded;
        if (newline >= 0)
            text += u'\n';
    }
    return true;
}

} // namespace

// Returns null for a language with no slot, which cannot happen after load for an id that
// supportedLanguage returned.
LanguageSource *ResourceFolder::source(LanguageId language)
{
    for (LanguageSource &s : m_languages) {
        if (s.language == language)
            return &s;
    }
    return nullptr;
}

bool ResourceFolder::load(const QString &folder, QStringList &errors)
{
    // Success means no errors were added here, so entries the caller put in errors earlier do not
    // make load fail.
    const qsizetype errorsBefore = errors.size();
    // One empty slot per supported language, in kSupportedLanguages order, is created before
    // anything else, even when the folder turns out to be missing.
    m_languages.clear();
    for (LanguageId id : kSupportedLanguages) {
        LanguageSource s;
        s.language = id;
        m_languages.push_back(std::move(s));
    }

    const QDir root(folder);
    if (!root.exists()) {
        errors.append(message(folder, 0, u"error"_s, u"no such resource folder"_s));
        return false;
    }
    // A missing strings folder is an error, while the dialogs folder is optional.
    loadStrings(root.filePath(u"strings"_s), errors);
    m_dialogsDir = root.filePath(u"dialogs"_s);
    if (QFileInfo(m_dialogsDir).isDir())
        loadDialogs(m_dialogsDir, errors);
    // The English comparison runs only after a clean load, so it compares fully parsed sources and
    // adds no faults that merely follow from earlier ones.
    if (errors.size() == errorsBefore)
        checkAgainstEnglish(errors);
    return errors.size() == errorsBefore;
}

void ResourceFolder::loadStrings(const QString &dir, QStringList &errors)
{
    const QDir strings(dir);
    if (!strings.exists()) {
        errors.append(message(dir, 0, u"error"_s, u"no strings folder"_s));
        return;
    }
    // Sorted by name, so the messages come in a stable order.
    const QStringList names = strings.entryList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        if (ignoredName(name))
            continue;
        const QString path = strings.filePath(name);
        const QFileInfo info(path);
        std::optional<LanguageId> language;
        // Directories, files without ".txt" and base names that are not a supported id are all
        // reported. "9.bak.txt" has the base name "9.bak" and fails.
        if (info.isFile() && name.endsWith(u".txt"_s))
            language = supportedLanguage(info.completeBaseName());
        if (!language) {
            errors.append(message(path, 0, u"error"_s,
                                  u"not a string table of a supported language (expected "
                                  u"<language id>.txt, languages %1)"_s.arg(languageList())));
            continue;
        }
        LanguageSource *s = source(*language);
        // The path is recorded before reading, so a table that exists but cannot be read is not
        // also reported as missing below.
        s->stringsPath = path;
        QByteArray bytes;
        if (!readFile(path, bytes, errors))
            continue;
        std::vector<ScriptError> faults;
        // Parsing reports every fault it finds, and the table keeps whatever was parsed.
        s->strings.parse(bytes, faults);
        for (const ScriptError &fault : faults)
            errors.append(formatScriptError(path, fault));
        // A LANGUAGE value below 0 is not compared. Any other value must equal the language in the
        // file name.
        if (s->strings.language >= 0 && s->strings.language != *language) {
            errors.append(
                message(path, s->strings.languageLine, u"error"_s,
                        u"LANGUAGE %1 in the table of language %2"_s.arg(s->strings.language)
                            .arg(*language)));
        }
    }
    // Each supported language without a table gets an error at the path the table should have.
    for (const LanguageSource &s : m_languages) {
        if (s.stringsPath.isEmpty()) {
            errors.append(message(strings.filePath(u"%1.txt"_s.arg(s.language)), 0, u"error"_s,
                                  u"the string table of language %1 is missing"_s.arg(s.language)));
        }
    }
}

void ResourceFolder::loadDialogs(const QString &dir, QStringList &errors)
{
    const QDir dialogs(dir);
    const QStringList languageDirs = dialogs.entryList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &languageName : languageDirs) {
        if (ignoredName(languageName))
            continue;
        const QString languagePath = dialogs.filePath(languageName);
        const std::optional<LanguageId> language = supportedLanguage(languageName);
        // Each entry here must be a directory named by a supported language id. Plain files are
        // reported too.
        if (!language || !QFileInfo(languagePath).isDir()) {
            errors.append(
                message(languagePath, 0, u"error"_s,
                        u"not a dialog folder of a supported language (languages %1)"_s.arg(
                            languageList())));
            continue;
        }
        LanguageSource *s = source(*language);
        const QDir languageDir(languagePath);
        const QStringList files = languageDir.entryList(
            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QString &name : files) {
            if (ignoredName(name))
                continue;
            const QString path = languageDir.filePath(name);
            const QString base = QFileInfo(name).completeBaseName();
            bool ok = false;
            const int id = base.toInt(&ok, 10);
            if (!QFileInfo(path).isFile() || !name.endsWith(u".dlg"_s) || !ok ||
                base != QString::number(id) || id < 1 || id > 0xFFFF) {
                errors.append(message(path, 0, u"error"_s,
                                      u"not a dialog template file (expected <dialog id>.dlg)"_s));
                continue;
            }
            QByteArray bytes;
            if (!readFile(path, bytes, errors))
                continue;
            DialogFile file;
            file.id = id;
            file.path = path;
            int badLine = 0;
            // One bad line rejects the whole file before the template parser sees it.
            if (!decodeUtf8Lines(bytes, file.source, badLine)) {
                errors.append(message(path, badLine, u"error"_s, u"the line is not valid UTF-8"_s));
                continue;
            }
            ScriptError fault;
            // Besides the template, parse fills file.lines with the header line and one line per
            // control, which the English check uses in its messages.
            if (!DialogScript::parse(file.source, file.dialog, fault, &file.lines)) {
                errors.append(formatScriptError(path, fault));
                continue;
            }
            // The id inside the template must match the file name.
            if (file.dialog.id != id) {
                errors.append(message(
                    path, file.lines.header, u"error"_s,
                    u"the template says dialog %1 but the file is %2.dlg"_s.arg(file.dialog.id)
                        .arg(id)));
                continue;
            }
            s->dialogs.push_back(std::move(file));
        }
        // The listing is sorted by name, so "10.dlg" comes before "9.dlg"; this sort puts the
        // dialogs in ascending id order.
        std::sort(s->dialogs.begin(), s->dialogs.end(),
                  [](const DialogFile &a, const DialogFile &b) { return a.id < b.id; });
    }
}

void ResourceFolder::checkAgainstEnglish(QStringList &errors) const
{
    const LanguageSource *english = nullptr;
    for (const LanguageSource &s : m_languages) {
        if (s.language == kEnglishLanguage)
            english = &s;
    }
    for (const LanguageSource &s : m_languages) {
        if (&s == english)
            continue;

        // Strings: every English id, in a merge of the two ascending lists.
        auto e = english->strings.entries.begin();
        auto t = s.strings.entries.begin();
        while (e != english->strings.entries.end() || t != s.strings.entries.end()) {
            if (t == s.strings.entries.end() ||
                (e != english->strings.entries.end() && e->id < t->id)) {
                errors.append(message(s.stringsPath, 0, u"error"_s,
                                      u"string %1 is missing (English has it at %2:%3)"_s.arg(e->id)
                                          .arg(english->stringsPath)
                                          .arg(e->line)));
                ++e;
            } else if (e == english->strings.entries.end() || t->id < e->id) {
                // Every table holds exactly the English ids: an id only a translation has is a
                // stale or mistyped one, never loaded by the English program.
                errors.append(message(s.stringsPath, t->line, u"error"_s,
                                      u"string %1 is not in the English table"_s.arg(t->id)));
                ++t;
            } else {
                // An empty text loads exactly like a missing one.
                if (t->text.isEmpty() && !e->text.isEmpty()) {
                    errors.append(
                        message(s.stringsPath, t->line, u"error"_s,
                                u"string %1 is empty (English has a text at %2:%3)"_s.arg(t->id)
                                    .arg(english->stringsPath)
                                    .arg(e->line)));
                }
                ++e;
                ++t;
            }
        }

        // Dialog templates: every English one, with every English control id.
        for (const DialogFile &ed : english->dialogs) {
            // Templates are matched by id for each English template in turn.
            auto it = std::find_if(s.dialogs.begin(), s.dialogs.end(),
                                   [&](const DialogFile &d) { return d.id == ed.id; });
            if (it == s.dialogs.end()) {
                errors.append(message(
                    u"%1/%2/%3.dlg"_s.arg(m_dialogsDir).arg(s.language).arg(ed.id), 0, u"error"_s,
                    u"dialog template %1 is missing (English has %2)"_s.arg(ed.id).arg(ed.path)));
                continue;
            }
            std::set<int> ids;
            for (const DialogControl &c : it->dialog.controls)
                ids.insert(c.id);
            // Controls with id -1 are not compared in either direction. lines.controls is indexed
            // in step with dialog.controls.
            for (std::size_t k = 0; k < ed.dialog.controls.size(); ++k) {
                const int id = ed.dialog.controls[k].id;
                if (id != -1 && !ids.count(id)) {
                    // The control has no line in the translation, so the message points at the
                    // template's header line.
                    errors.append(
                        message(it->path, it->lines.header, u"error"_s,
                                u"control %1 is missing (English has it at %2:%3)"_s.arg(id)
                                    .arg(ed.path)
                                    .arg(ed.lines.controls[k])));
                }
            }
            std::set<int> englishIds;
            for (const DialogControl &c : ed.dialog.controls)
                englishIds.insert(c.id);
            // Reverse direction: controls the translation has but the English template lacks, each
            // reported at its own line.
            for (std::size_t k = 0; k < it->dialog.controls.size(); ++k) {
                const int id = it->dialog.controls[k].id;
                if (id != -1 && !englishIds.count(id)) {
                    errors.append(message(it->path, it->lines.controls[k], u"error"_s,
                                          u"control %1 is not in the English template"_s.arg(id)));
                }
            }
        }
        // Templates found only in the translation are reported at their own file.
        for (const DialogFile &d : s.dialogs) {
            const bool inEnglish = std::any_of(english->dialogs.begin(), english->dialogs.end(),
                                               [&](const DialogFile &ed) { return ed.id == d.id; });
            if (!inEnglish)
                errors.append(message(d.path, 0, u"error"_s,
                                      u"dialog template %1 is not in English"_s.arg(d.id)));
        }
    }
}

} // namespace vn
