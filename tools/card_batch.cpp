#include "card_batch.h"

#include "core/utils/json_reader.h"
#include "core/utils/parse_error.h"
#include "printing/card_pdf_error.h"
#include "printing/photo_check.h"
#include "printing/photo_source.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

namespace {

const QString kPrintDataKey = QStringLiteral("print_data");
const QString kPhotoKey = QStringLiteral("photo");
const QString kCardNumberKey = QStringLiteral("card_number");

// The entry's position, with the member's number and name where the entry's print data has them
// in their kinds; the rest of a broken entry is not trusted to say who it is.
QString entryLabel(qsizetype position, const QJsonValue &printData)
{
    const QJsonObject data = printData.toObject();
    QStringList who;
    if (const std::optional<qint64> userId = JsonReader::toInteger(data.value(QStringLiteral("user_id"))))
        who << QStringLiteral("العضو رقم %1").arg(*userId);
    const QString name = (data.value(QStringLiteral("f_name")).toString() + QLatin1Char(' ')
                          + data.value(QStringLiteral("s_name")).toString())
                             .simplified();
    if (!name.isEmpty())
        who << name;
    const QString label = QStringLiteral("البند %1").arg(position);
    return who.isEmpty() ? label : QStringLiteral("%1 (%2)").arg(label, who.join(QStringLiteral("، ")));
}

QJsonValue requireField(const QJsonObject &object, const QString &key, QJsonValue::Type type, const QString &label)
{
    QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        throw batchEntryError(label, QStringLiteral("الحقل \"%1\" مفقود").arg(key));
    if (value.type() != type) {
        const QString kind = type == QJsonValue::Object ? QStringLiteral("كائن JSON") : QStringLiteral("نصًا");
        throw batchEntryError(label, QStringLiteral("الحقل \"%1\" يجب أن يكون %2").arg(key, kind));
    }
    return value;
}

// Walking the photo's structure costs microseconds and decodes nothing, so a photo that is no
// JPEG or PNG, cut off or too large is named here, in list order, with the card writer's own
// words for it. What only decoding shows is found when the cards are drawn.
void checkPhotoStructure(const QByteArray &photo, const QString &label)
{
    // Only a whole JPEG or PNG within the size limit passes the walk.
    if (inspectPhoto(photo).ok())
        return;
    try {
        (void)PhotoSource::fromBytes(photo);
    } catch (const CardPdfError &error) {
        throw batchEntryError(label, error.message());
    }
}

} // namespace

ToolError batchEntryError(const QString &label, const QString &reason)
{
    return ToolError{QStringLiteral("قائمة الكروت، %1: %2").arg(label, reason)};
}

CardBatchList CardBatchList::read(const QString &path)
{
    const QString what = QStringLiteral("ملف قائمة الكروت");
    const QJsonDocument document = readJsonFile(path, what);
    if (!document.isArray())
        throw ToolError{QStringLiteral("%1 \"%2\" ليس مصفوفة JSON من الكروت").arg(what, path)};
    CardBatchList list;
    list.m_entries = document.array();
    if (list.m_entries.isEmpty())
        throw ToolError{QStringLiteral("%1 \"%2\" فارغ: لا كروت فيه لرسمها").arg(what, path)};
    if (list.m_entries.size() > kMaxBatchCards) {
        throw ToolError{QStringLiteral("%1 \"%2\" فيه %3 كرتًا، والحد %4 كرت في التشغيلة الواحدة؛ قسّم القائمة")
                            .arg(what, path)
                            .arg(list.m_entries.size())
                            .arg(kMaxBatchCards)};
    }
    list.m_folder = QFileInfo(path).absolutePath();
    return list;
}

CardBatchEntry CardBatchList::entry(qsizetype index) const
{
    CardBatchEntry entry;
    entry.position = index + 1;
    const QJsonValue value = m_entries.at(index);
    entry.label = entryLabel(entry.position, value.toObject().value(kPrintDataKey));
    if (!value.isObject())
        throw batchEntryError(entry.label, QStringLiteral("ليس كائن JSON"));
    const QJsonObject object = value.toObject();

    const QJsonObject printData = requireField(object, kPrintDataKey, QJsonValue::Object, entry.label).toObject();
    const QString photoPath = requireField(object, kPhotoKey, QJsonValue::String, entry.label).toString();
    entry.cardNumber = requireField(object, kCardNumberKey, QJsonValue::String, entry.label).toString();
    if (photoPath.isEmpty())
        throw batchEntryError(entry.label, QStringLiteral("الحقل \"%1\" فارغ").arg(kPhotoKey));

    try {
        entry.printData = CardPrintDataModel::fromJson(printData);
    } catch (const ParseError &error) {
        throw batchEntryError(entry.label, error.message());
    }
    try {
        // Absolute paths stay as they are.
        entry.photo = readInputFile(QDir(m_folder).absoluteFilePath(photoPath), QStringLiteral("ملف الصورة"));
    } catch (const ToolError &error) {
        throw batchEntryError(entry.label, error.message);
    }
    checkPhotoStructure(entry.photo, entry.label);
    return entry;
}

QByteArray drawCardBatch(const QList<CardPdfJob> &jobs, const QStringList &labels)
{
    try {
        return writeCardsPdf(jobs);
    } catch (const CardPdfError &error) {
        // The writer refuses the document without saying which card it stopped at; only on this
        // road are the cards drawn one by one, in order, to find the first it refuses.
        for (qsizetype i = 0; i < jobs.size(); ++i) {
            try {
                (void)writeCardPdf(jobs.at(i));
            } catch (const CardPdfError &refused) {
                throw batchEntryError(labels.at(i), refused.message());
            }
        }
        throw;
    }
}
