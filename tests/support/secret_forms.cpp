#include "support/secret_forms.h"

#include <QUrl>

QStringList secretForms(const QString &secret)
{
    QStringList forms{secret};
    if (const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret)); encoded != secret)
        forms << encoded;
    return forms;
}
