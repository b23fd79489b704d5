#include "core/utils/logging.h"

Q_LOGGING_CATEGORY(lcNetwork, "tessel.network")
Q_LOGGING_CATEGORY(lcAuth, "tessel.auth")
Q_LOGGING_CATEGORY(lcStorage, "tessel.storage")
Q_LOGGING_CATEGORY(lcPrint, "tessel.print")
Q_LOGGING_CATEGORY(lcSerial, "tessel.serial")
Q_LOGGING_CATEGORY(lcMembers, "tessel.members")
Q_LOGGING_CATEGORY(lcApp, "tessel.app")
