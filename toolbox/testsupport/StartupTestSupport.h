#pragma once

// A private world for the start-up tests without real printers: a temporary registry, a local
// spooler database installed as the process's spooler, a runtime folder, and message boxes
// recorded instead of shown.

#include "platform/Spooler.h"
#include "platform/SpoolerLocal.h"
#include "toolbox/widgets/MessageBox.h"

#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>

class QApplication;

namespace vn::test::startup {

// The widgets application of the test process (offscreen), created once.
QApplication &application();

class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    bool isValid() const { return m_valid; }
    QString root() const { return m_root.path(); }
    LocalSpooler &spooler() { return *m_spooler; }

    // A port: standard TCP/IP with `address` when it is given, else of the local monitor.
    bool addPort(const QString &name, const QString &address = {});
    bool addQueue(const QString &name, const QString &port, std::uint32_t attributes,
                  const QString &driver = QStringLiteral("Varnel C210 Color Laser PCL6"));
    std::uint32_t attributes(const QString &queue);
    // The driver's status-monitor key with "PrinterModel" and the other values given.
    bool addDriver(const QString &driver, const QString &model,
                   std::optional<std::uint32_t> langId = std::nullopt,
                   const QString &helpPath = {});

    // Message boxes shown since the sandbox was made, by their text.
    QStringList messages() const { return m_messages; }

private:
    QTemporaryDir m_root;
    bool m_valid = false;
    QByteArray m_oldRuntime;
    std::unique_ptr<LocalSpooler> m_spooler;
    QStringList m_messages;
};

} // namespace vn::test::startup
