#pragma once

#include <QLoggingCategory>
#include <QString>

// One category per area. Each prints "info" and above; its debug lines are off until switched on
// (QT_LOGGING_RULES="tessel.network.debug=true"). Secrets are masked where they are logged.
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcPrint)
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
Q_DECLARE_LOGGING_CATEGORY(lcMembers)
Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace Logging {

// Thumbnail addresses carry the access token in their query, and Qt writes the address of an
// image that fails into its own warnings. Installed once, this masks any "token=" value in every
// message of the process before the previous handler sees it.
void maskTokensInMessages();
[[nodiscard]] QString maskTokens(const QString &message);

} // namespace Logging
