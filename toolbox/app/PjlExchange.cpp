/*
 * Gives the exchange entry points their current results and builds the per-printer event names.
 * PjlExchange and SendData log a warning and return false. RunSessionToEnd reports Failed.
 * WaitForSessionWorkers returns true at once.
 */
#include "toolbox/app/PjlExchange.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcExchange, "vn.exchange", QtWarningMsg)

namespace vn {

// The engine itself lands next; until then every exchange reports a failure.
bool PjlExchange(const ExchangeTarget &, const PjlRequest &)
{
    qCWarning(lcExchange) << "exchange engine not built yet";
    return false;
}

bool SendData(const ExchangeTarget &, const QByteArray &, int)
{
    qCWarning(lcExchange) << "exchange engine not built yet";
    return false;
}

ExchangeResult RunSessionToEnd(const ExchangeTarget &, const PjlRequest &)
{
    return ExchangeResult::Failed;
}

bool WaitForSessionWorkers(Milliseconds)
{
    return true;
}

// Appending the printer name to a fixed prefix gives each printer its own named event, e.g.
// "VNT::ShowProgressEvent-" followed by that name.
QString progressEventName(const QString &printerName)
{
    return QStringLiteral("VNT::ShowProgressEvent-%1").arg(printerName);
}

QString sessionEventName(const QString &printerName)
{
    return QStringLiteral("VNT::GetPjlDataThreadEx-%1").arg(printerName);
}

} // namespace vn
