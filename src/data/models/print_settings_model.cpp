/*
 * Converts the card layout to and from JSON by walking one table that pairs a key with a pointer
 * to the PrintSettings member it belongs to. Reading and both ways of writing visit the pointer's
 * variant, so the member's type picks the JSON conversion. Keys outside the table are neither
 * looked at nor written. The two writers share valueOf(), so they agree on values and can differ
 * only in key order.
 */
#include "data/models/print_settings_model.h"

#include "core/utils/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <limits>
#include <variant>

namespace {

using RealField = double PrintSettings::*;
using BoolField = bool PrintSettings::*;
using TextField = QString PrintSettings::*;
using IntField = int PrintSettings::*;

// A new setting needs an entry in the table and the array's size raised with it: too many entries
// do not compile, but too few leave entries at the end whose key is null.
struct FieldSpec
{
    // Must be plain ASCII without quotes or backslashes, since toJsonText() writes it between
    // quotes unescaped.
    const char *key;
    std::variant<RealField, BoolField, TextField, IntField> member;
};

// One table drives reading and writing, so the stored order can never drift from the parser.
const std::array<FieldSpec, 29> kFields = {{
    {"widthCm", &PrintSettings::widthCm},
    {"heightCm", &PrintSettings::heightCm},
    {"photoTopCm", &PrintSettings::photoTopCm},
    {"photoRightCm", &PrintSettings::photoRightCm},
    {"photoWidthCm", &PrintSettings::photoWidthCm},
    {"photoHeightCm", &PrintSettings::photoHeightCm},
    {"nameTopCm", &PrintSettings::nameTopCm},
    {"nameLeftCm", &PrintSettings::nameLeftCm},
    {"nameWidthCm", &PrintSettings::nameWidthCm},
    {"nameFontSize", &PrintSettings::nameFontSize},
    {"groupTopCm", &PrintSettings::groupTopCm},
    {"groupLeftCm", &PrintSettings::groupLeftCm},
    {"groupWidthCm", &PrintSettings::groupWidthCm},
    {"groupFontSize", &PrintSettings::groupFontSize},
    {"renewalBottomCm", &PrintSettings::renewalBottomCm},
    {"renewalLeftCm", &PrintSettings::renewalLeftCm},
    {"renewalFontSize", &PrintSettings::renewalFontSize},
    {"barcodeBottomCm", &PrintSettings::barcodeBottomCm},
    {"barcodeLeftCm", &PrintSettings::barcodeLeftCm},
    {"barcodeWidthCm", &PrintSettings::barcodeWidthCm},
    {"barcodeHeightCm", &PrintSettings::barcodeHeightCm},
    {"showBarcode", &PrintSettings::showBarcode},
    {"showGroupDefault", &PrintSettings::showGroupDefault},
    {"showGroupCategory", &PrintSettings::showGroupCategory},
    {"showGroupMembership", &PrintSettings::showGroupMembership},
    {"showGroupPower", &PrintSettings::showGroupPower},
    {"defaultLanguage", &PrintSettings::defaultLanguage},
    {"fontFamily", &PrintSettings::fontFamily},
    {"dpi", &PrintSettings::dpi},
}};

// Joins several lambdas into one callable by inheriting their call operators, so std::visit picks
// the one whose parameter matches the member pointer. A type added to the variant without a lambda
// in each visit does not compile.
template<class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
// Clang 14 does not deduce aggregate template arguments by itself.
template<typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;


QJsonValue valueOf(const PrintSettings &settings, const FieldSpec &field)
{
    return std::visit(Overloaded{
                          [&](RealField m) { return QJsonValue(settings.*m); },
                          [&](BoolField m) { return QJsonValue(settings.*m); },
                          [&](TextField m) { return QJsonValue(settings.*m); },
                          [&](IntField m) { return QJsonValue(settings.*m); },
                      },
                      field.member);
}

} // namespace

PrintSettings PrintSettings::fromJson(const QJsonObject &object)
{
    const JsonReader reader(object, QStringLiteral("print_settings"));
    // Starts from the defaults in the header; each read then passes the member's current value as
    // its fallback.
    PrintSettings settings;
    for (const FieldSpec &field : kFields) {
        const QString key = QString::fromLatin1(field.key);
        std::visit(Overloaded{
                       [&](RealField m) { settings.*m = reader.real(key, settings.*m); },
                       [&](BoolField m) { settings.*m = reader.boolean(key, settings.*m); },
                       [&](TextField m) { settings.*m = reader.text(key, settings.*m); },
                       [&](IntField m) {
                           const qint64 value = reader.integer(key, settings.*m);
                           // Checked in 64 bits, before the cast: 3000000000 is above the int
                           // maximum of 2147483647 and is reported instead of being narrowed.
                           if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
                               reader.fail(key, QStringLiteral("عدد صحيح"));
                           settings.*m = int(value);
                       },
                   },
                   field.member);
    }
    return settings;
}

QJsonObject PrintSettings::toJson() const
{
    QJsonObject object;
    for (const FieldSpec &field : kFields)
        object.insert(QString::fromLatin1(field.key), valueOf(*this, field));
    return object;
}

QByteArray PrintSettings::toJsonText() const
{
    // QJsonObject sorts its keys, so the object is written by hand to keep the table's order;
    // each value goes through QJsonDocument so numbers and strings are escaped the standard way.
    QByteArray text = "{";
    bool first = true;
    for (const FieldSpec &field : kFields) {
        if (!first)
            text += ',';
        first = false;
        // QJsonDocument takes only an array or object at its top, so the value is wrapped in a
        // one-element array and the brackets are cut off: 8.585 becomes [8.585], 7 bytes, and
        // mid(1, 5) gives back 8.585.
        QByteArray value = QJsonDocument(QJsonArray{valueOf(*this, field)}).toJson(QJsonDocument::Compact);
        text += '"';
        text += field.key;
        text += "\":";
        text += value.mid(1, value.size() - 2);
    }
    text += '}';
    return text;
}
