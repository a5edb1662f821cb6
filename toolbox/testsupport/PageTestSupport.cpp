/*
 * Shared helpers for the page unit tests: one QApplication for the whole process, a UI language
 * chosen through the registry as an installation would choose it, dialog templates parsed from
 * source, string lookups in the chosen language, a way to drain posted events, and a registered
 * window that records what it is sent. Tests call application() before building widgets and
 * chooseLanguage() before reading any text.
 */
#include "toolbox/testsupport/PageTestSupport.h"

#include "platform/Registry.h"
#include "resources/DialogScript.h"
#include "resources/LanguageResources.h"

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

// Fontconfig keeps caches for the life of the process, which the leak checker would report.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace vn::pagetest {

QApplication &application()
{
    // qApp stays null until the first QApplication exists; every later call reuses that one.
    if (!qApp) {
        // Static because QApplication keeps referring to argc and argv, so they must outlive it.
        static int argc = 1;
        static char name[] = "vntoolboxpages_tests";
        static char *argv[] = {name, nullptr};
        // Never destroyed: tearing a QApplication down among the static objects at exit crashes
        // in Qt's own input devices.
        new QApplication(argc, argv);
    }
    return *qobject_cast<QApplication *>(qApp);
}

void chooseLanguage(LanguageId language)
{
    RegistryKey key;
    // A fatal assertion here returns from this function at once, so the language is left unchanged
    // when the key cannot be created.
    ASSERT_TRUE(RegistryKey::create(RegistryHive::LocalMachine,
                                    QStringLiteral("SOFTWARE\\Varnel\\Status Monitor\\Printers\\") +
                                        LanguageResources::driverName(),
                                    {}, key)
                    .ok());
    ASSERT_TRUE(key.writeDword(QStringLiteral("LangID"), language).ok());
    // Drops the remembered choice so the next LanguageResources reads "LangID" again; the
    // assertion below checks that it did.
    LanguageResources::resetChoice();
    ASSERT_EQ(LanguageResources().Language(), language);
}

DialogTemplate parseTemplate(const QString &source)
{
    DialogTemplate dialog;
    ScriptError error;
    // EXPECT rather than ASSERT: the test goes on with whatever part of the template was parsed.
    EXPECT_TRUE(DialogScript::parse(source, dialog, error))
        << "line " << error.line << ": " << error.message.toStdString();
    return dialog;
}

QString text(unsigned id)
{
    return LanguageResources().Text(id);
}

void processPosted()
{
    // Three rounds because a handler may post further events; anything posted during the third
    // round stays queued.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

MessageRecorder::MessageRecorder()
{
    // Every message is stored and answered with 0; m_registration is declared after m_messages, so
    // it is destroyed first and the handler never writes to a destroyed vector.
    m_registration = registerWindow(this, [this](const WindowMessage &message) {
        m_messages.push_back(message);
        return LResult(0);
    });
}

std::vector<WindowMessage> MessageRecorder::messages(MessageId id) const
{
    std::vector<WindowMessage> found;
    for (const WindowMessage &message : m_messages) {
        if (message.message == id)
            found.push_back(message);
    }
    return found;
}

} // namespace vn::pagetest
