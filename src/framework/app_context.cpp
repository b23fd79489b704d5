/*
 * Returns text fixed at compile time; both macros must be string literals.
 */
#include "framework/app_context.h"

QString AppContext::version()
{
    return QStringLiteral(TESSEL_VERSION);
}

QString AppContext::buildNumber()
{
    return QStringLiteral(TESSEL_BUILD_NUMBER);
}
