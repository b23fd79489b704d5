// The stored print settings (the settings store's "print_settings" text, as the settings
// controller reads it at start-up) from arbitrary bytes: no JSON object, a ParseError, or
// settings whose own stored text reads back as the same settings and is written the same way
// again, with exactly the 29 stored keys.
#include "data/models/print_settings_model.h"
#include "support/fuzz_check.h"
#include "support/round_trip.h"

#include <QJsonDocument>

namespace {

std::optional<QJsonObject> storedObject(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The store holds text; the controller turns it back into UTF-8 before reading it.
    const QByteArray stored = QString::fromUtf8(fuzzBytes(data, size)).toUtf8();
    const std::optional<QJsonObject> object = storedObject(stored);
    if (!object)
        return 0;
    checkRecordRoundTrip(
        QJsonValue(*object), [](const QJsonValue &value) { return PrintSettings::fromJson(value.toObject()); },
        [](const PrintSettings &settings) {
            const QByteArray text = settings.toJsonText();
            const std::optional<QJsonObject> reread = storedObject(text);
            FUZZ_CHECK(reread.has_value(), QString::fromUtf8(text));
            FUZZ_CHECK(reread->size() == 29, QString::fromUtf8(text));
            FUZZ_CHECK(*reread == settings.toJson(), QString::fromUtf8(text));
            return QJsonValue(*reread);
        },
        [](const PrintSettings &a, const PrintSettings &b) { return a == b; });
    return 0;
}
