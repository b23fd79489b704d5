#pragma once

#include <QLoggingCategory>

// One category per area, so a developer can switch on what he is looking at
// (QT_LOGGING_RULES="tessel.network.debug=true"). Secrets are masked where they are logged.
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcPrint)
Q_DECLARE_LOGGING_CATEGORY(lcSerial)
Q_DECLARE_LOGGING_CATEGORY(lcMembers)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
