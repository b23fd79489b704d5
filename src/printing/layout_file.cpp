/*
 * Saves a card layout as JSON text and reads one back, reporting failures as Arabic messages that
 * can be shown to the user. Reading narrows down in stages: a size-limited read of a regular file,
 * JSON syntax, an object at the top, the kind of each known key, conversion to PrintSettings and
 * last the allowed ranges. The first stage to fail sets the error and ends the read, so later
 * stages can rely on what earlier ones established.
 */
#include "printing/layout_file.h"

#include "core/utils/json_reader.h"
#include "core/utils/parse_error.h"
#include "printing/layout_validation.h"
#include "printing/regular_file.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSaveFile>

#include <limits>

namespace {

// Whether a present, non-null value has the kind its field needs.
bool hasFieldKind(const QJsonValue &value, int typeId)
{
    switch (typeId) {
    case QMetaType::Double:
        return value.isDouble();
    case QMetaType::Bool:
        return value.isBool();
    case QMetaType::QString:
        return value.isString();
    case QMetaType::Int: {
        // The limits are compared before anything is narrowed to int: 3000000000 is a whole number
        // but is refused here.
        const auto integer = JsonReader::toInteger(value);
        return integer && *integer >= std::numeric_limits<int>::min() && *integer <= std::numeric_limits<int>::max();
    }
    // A key with no matching property also ends here, because an invalid QMetaProperty reports an
    // unknown type.
    default:
        return false;
    }
}

} // namespace

// Returns the message to show, or an empty string on success. QSaveFile writes to a temporary file
// and replaces the target only in commit(), so a failed export leaves an existing file as it was.
QString writeLayoutFile(const PrintSettings &settings, const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("لم يُحدَّد ملف للتصدير");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("تعذّر إنشاء الملف %1").arg(QFileInfo(path).fileName());
    QByteArray text = settings.toJsonText();
    text += '\n';
    if (file.write(text) != text.size() || !file.commit())
        return QStringLiteral("تعذّر كتابة الملف %1").arg(QFileInfo(path).fileName());
    return {};
}

LayoutFileRead readLayoutFile(const QString &path)
{
    LayoutFileRead result;
    const QString name = QFileInfo(path).fileName();
    const RegularFile file = readRegularFile(path, kLayoutFileMaxBytes);
    switch (file.status) {
    case RegularFile::Status::Ok:
        break;
    case RegularFile::Status::NotRegular:
        result.error = QStringLiteral("%1 ليس ملفًا عاديًا؛ اختر ملف تخطيط محفوظًا على القرص").arg(name);
        return result;
    case RegularFile::Status::TooLarge:
        result.error = QStringLiteral("الملف %1 أكبر من أن يكون ملف تخطيط").arg(name);
        return result;
    case RegularFile::Status::CannotOpen:
    case RegularFile::Status::ReadFailed:
        result.error = QStringLiteral("تعذّر فتح الملف %1").arg(name);
        return result;
    }
    const QByteArray &bytes = file.bytes;

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("الملف %1 ليس نص JSON صالحاً").arg(name);
        return result;
    }
    if (!document.isObject()) {
        result.error = QStringLiteral("الملف %1 لا يحوي كائن تخطيط").arg(name);
        return result;
    }
    const QJsonObject object = document.object();

    // The kinds are checked here, before the record is read, so the reason names the key.
    const QJsonObject defaults = PrintSettings().toJson();
    const QMetaObject &meta = PrintSettings::staticMetaObject;
    bool anyLayoutKey = false;
    // Walks the keys of a default layout, not those of the file, so extra keys in the file are
    // passed over by this check.
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (!object.contains(it.key()))
            continue;
        // Set before the null test, so a file whose only layout key is null still counts as a
        // layout.
        anyLayoutKey = true;
        const QJsonValue value = object.value(it.key());
        if (value.isNull())
            continue;
        const QMetaProperty property = meta.property(meta.indexOfProperty(it.key().toLatin1().constData()));
        if (!hasFieldKind(value, property.typeId())) {
            result.error = QStringLiteral("قيمة «%1» في الملف %2 من نوع غير صحيح").arg(it.key(), name);
            return result;
        }
    }
    // Stops valid JSON that has nothing to do with a layout, such as {}.
    if (!anyLayoutKey) {
        result.error = QStringLiteral("الملف %1 لا يحوي أياً من قيم تخطيط الكرت").arg(name);
        return result;
    }
    PrintSettings settings;
    try {
        settings = PrintSettings::fromJson(object);
    } catch (const ParseError &failure) {
        result.error = failure.message();
        return result;
    }
    if (const LayoutRangeProblem problem = checkLayoutRanges(settings); !problem.ok()) {
        result.error = QStringLiteral("الملف %1 لا يصلح تخطيطًا: %2").arg(name, problem.message);
        return result;
    }
    // Reached only after every check has passed, so a result with an error never carries the
    // file's settings.
    result.settings = settings;
    return result;
}
