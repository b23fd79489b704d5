#pragma once

#include <QString>
#include <QStringList>

// A secret as it could be written anywhere: as it is, and percent-encoded (an address, a form
// body) when that is another text. The tests that look for leaked secrets look for each form.
QStringList secretForms(const QString &secret);
