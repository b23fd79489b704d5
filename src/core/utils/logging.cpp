/*
 * Puts a message handler in front of the one already installed, so that token values are starred
 * out before any message is passed on. maskTokensInMessages swaps the handlers once and keeps the
 * old one in s_previousHandler; from then on each message runs through maskTokens, then to that
 * handler or, without one, to stderr.
 */
#include "core/utils/logging.h"

#include <QRegularExpression>

#include <atomic>
#include <cstdio>

Q_LOGGING_CATEGORY(lcNetwork, "tessel.network", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAuth, "tessel.auth", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStorage, "tessel.storage", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPrint, "tessel.print", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSerial, "tessel.serial", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMembers, "tessel.members", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "tessel.app", QtInfoMsg)

namespace {

QtMessageHandler s_previousHandler = nullptr;

void maskingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString safe = Logging::maskTokens(message);
    if (s_previousHandler)
        s_previousHandler(type, context, safe);
    else
        std::fprintf(stderr, "%s\n", qPrintable(safe));
}

} // namespace

namespace Logging {

QString maskTokens(const QString &message)
{
    static const QRegularExpression token(QStringLiteral("([?&]token=)[^&#\\s\"']+"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (!message.contains(QLatin1String("token="), Qt::CaseInsensitive))
        return message;
    QString safe = message;
    // Group 1 puts the separator and the key back: "?token=abc&size=2" becomes
    // "?token=***&size=2".
    safe.replace(token, QStringLiteral("\\1***"));
    return safe;
}

void maskTokensInMessages()
{
    static std::atomic_bool installed = false;
    // A second installation would store maskingHandler as its own predecessor, and the next
    // message would recurse without end.
    if (installed.exchange(true))
        return;
    s_previousHandler = qInstallMessageHandler(maskingHandler);
}

} // namespace Logging
