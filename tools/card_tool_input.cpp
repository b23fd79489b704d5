#include "card_tool_input.h"

#include <QFile>
#include <QJsonParseError>

QByteArray readInputFile(const QString &path, const QString &what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ToolError{QStringLiteral("تعذّر فتح %1 \"%2\": %3").arg(what, path, file.errorString())};
    // Devices and pipes report no size, so the limit is kept while reading: one byte past it is
    // enough to refuse.
    QByteArray bytes = file.read(kMaxInputBytes + 1);
    if (bytes.size() > kMaxInputBytes)
        throw ToolError{QStringLiteral("%1 \"%2\" أكبر من الحد المسموح به (32 ميجابايت)").arg(what, path)};
    if (file.error() != QFileDevice::NoError)
        throw ToolError{QStringLiteral("تعذّر قراءة %1 \"%2\": %3").arg(what, path, file.errorString())};
    return bytes;
}

QJsonDocument readJsonFile(const QString &path, const QString &what)
{
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(readInputFile(path, what), &error);
    if (error.error != QJsonParseError::NoError)
        throw ToolError{QStringLiteral("%1 \"%2\" ليس JSON صالحًا: %3").arg(what, path, error.errorString())};
    return document;
}
