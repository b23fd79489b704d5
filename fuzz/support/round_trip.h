#pragma once

#include "core/network/error_handler.h"
#include "core/network/http_client.h"
#include "core/utils/json_reader.h"
#include "core/utils/parse_error.h"
#include "support/fuzz_check.h"
#include "support/record_json.h"

#include <QJsonValue>
#include <QString>

#include <exception>
#include <optional>

// The property every record target checks. Arbitrary bytes, decoded as the HTTP client decodes
// an answer, either
//  - fail with ParseError, whose text is the Arabic "invalid data from the server" message that
//    ErrorHandler shows unchanged; or
//  - give a record that, written back to JSON, travelled through JSON text and read again, is
//    the same record, and writes the same JSON again.
// Any other exception escapes the target and libFuzzer reports it as a crash.
template<typename Parse, typename Write, typename Same>
void checkRecordRoundTrip(const QJsonValue &body, Parse parse, Write write, Same same)
{
    using Record = decltype(parse(body));
    std::optional<Record> record;
    try {
        record = parse(body);
    } catch (const ParseError &error) {
        const QString message = error.message();
        FUZZ_CHECK(message.startsWith(QStringLiteral("بيانات غير صالحة من الخادم (")),
                   QStringLiteral("parse failure without its Arabic message: %1").arg(message));
        FUZZ_CHECK(ErrorHandler::handle(std::make_exception_ptr(error)) == message,
                   QStringLiteral("ErrorHandler changes a parse failure's text: %1").arg(message));
        return;
    }

    const QJsonValue written = write(*record);
    const QJsonValue travelled = throughJsonText(written);
    std::optional<Record> again;
    try {
        again = parse(travelled);
    } catch (const ParseError &error) {
        FUZZ_CHECK(false, QStringLiteral("the record's own JSON does not parse: %1\n  %2")
                              .arg(error.message(), describe(written)));
    }
    FUZZ_CHECK(same(*record, *again), QStringLiteral("the record changed on its way through JSON: %1\n  became %2")
                                          .arg(describe(written), describe(write(*again))));
    FUZZ_CHECK(write(*again) == written,
               QStringLiteral("the record writes different JSON the second time: %1").arg(describe(written)));
}

// The round trip of a record the server sends as one JSON object: the answer body decoded from
// the fuzzer's bytes, required to be an object (named `what` in the parse failure), read with
// Record::fromJson and handed to `check` for the target's own properties, then written back
// with RecordJson::write and compared with RecordJson::same.
template<typename Record, typename Check>
void checkObjectRecordRoundTrip(const uint8_t *data, size_t size, const QString &what, Check check)
{
    checkRecordRoundTrip(
        HttpClient::decodeBody(fuzzBytes(data, size)),
        [&](const QJsonValue &value) {
            Record record = Record::fromJson(JsonReader::requireObject(value, what));
            check(record);
            return record;
        },
        [](const Record &record) { return QJsonValue(RecordJson::write(record)); },
        [](const Record &a, const Record &b) { return RecordJson::same(a, b); });
}
