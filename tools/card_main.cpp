// tesseladmin-card: draws one member card as PDF without the program's window, from the same
// print data the server sends and the same stored layout the program uses.

#include "core/utils/parse_error.h"
#include "data/models/card_print_data_model.h"
#include "data/models/print_settings_model.h"
#include "printing/asset_path.h"
#include "printing/card_document.h"
#include "printing/card_font.h"
#include "printing/card_pdf_error.h"
#include "printing/layout_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cstdio>

namespace {

// A failure that ends the run with a message and a non-zero exit.
struct ToolError
{
    QString message;
    int exitCode = 1;
};

void printError(const QString &message)
{
    std::fputs(("tesseladmin-card: " + message + '\n').toUtf8().constData(), stderr);
}

// No input of a card comes near this; a device or a runaway file would otherwise be read whole.
constexpr qint64 kMaxInputBytes = qint64{32} * 1024 * 1024;

QByteArray readFile(const QString &path, const QString &what)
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

QJsonObject readJsonObject(const QString &path, const QString &what)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(readFile(path, what), &error);
    if (error.error != QJsonParseError::NoError)
        throw ToolError{QStringLiteral("%1 \"%2\" ليس JSON صالحًا: %3").arg(what, path, error.errorString())};
    if (!document.isObject())
        throw ToolError{QStringLiteral("%1 \"%2\" ليس كائن JSON").arg(what, path)};
    return document.object();
}

std::shared_ptr<const CardFont> loadCardFont(const QString &assetPath)
{
    const QString path = resolveAssetPath(assetPath);
    if (path.isEmpty())
        throw CardPdfError(missingCardFontsMessage());
    return CardFont::load(path);
}

int run(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders one member card as a PDF, as the program prints it."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption printDataOption(QStringLiteral("print-data"), QStringLiteral("Print data object as the server sends it."), QStringLiteral("DATA.json"));
    const QCommandLineOption photoOption(QStringLiteral("photo"), QStringLiteral("The member's photo."), QStringLiteral("PHOTO"));
    const QCommandLineOption cardNumberOption(QStringLiteral("card-number"), QStringLiteral("Number encoded in the barcode."), QStringLiteral("NUMBER"));
    const QCommandLineOption outputOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("PDF file to write."), QStringLiteral("OUT.pdf"));
    const QCommandLineOption layoutOption(QStringLiteral("layout"), QStringLiteral("Layout file, as the layout editor exports it (defaults when absent)."), QStringLiteral("LAYOUT.json"));
    const QCommandLineOption languageOption(QStringLiteral("language"), QStringLiteral("Card language, en or ar (default: the layout's)."), QStringLiteral("en|ar"));
    const QCommandLineOption barcodeOption(QStringLiteral("barcode"), QStringLiteral("Draw the barcode."));
    const QCommandLineOption noBarcodeOption(QStringLiteral("no-barcode"), QStringLiteral("Do not draw the barcode."));
    const QCommandLineOption namesOption(QStringLiteral("names"), QStringLiteral("Selected parts of the second name (default: its last word)."), QStringLiteral("PARTS"));
    const QCommandLineOption noDefaultOption(QStringLiteral("no-default"), QStringLiteral("Leave the default group out of the membership number."));
    const QCommandLineOption noCategoryOption(QStringLiteral("no-category"), QStringLiteral("Leave the category group out."));
    const QCommandLineOption noMembershipOption(QStringLiteral("no-membership"), QStringLiteral("Leave the membership group out."));
    const QCommandLineOption noPowerOption(QStringLiteral("no-power"), QStringLiteral("Leave the power out."));
    parser.addOptions({printDataOption, photoOption, cardNumberOption, outputOption, layoutOption, languageOption,
                       barcodeOption, noBarcodeOption, namesOption, noDefaultOption, noCategoryOption,
                       noMembershipOption, noPowerOption});
    parser.process(app);

    for (const QCommandLineOption &required : {printDataOption, photoOption, cardNumberOption, outputOption}) {
        if (!parser.isSet(required))
            throw ToolError{QStringLiteral("الخيار --%1 مطلوب (انظر --help)").arg(required.names().constLast()), 2};
    }
    if (parser.isSet(barcodeOption) && parser.isSet(noBarcodeOption))
        throw ToolError{QStringLiteral("لا يجتمع --barcode و --no-barcode"), 2};
    if (!parser.positionalArguments().isEmpty())
        throw ToolError{QStringLiteral("وسيط غير متوقع: %1").arg(parser.positionalArguments().constFirst()), 2};

    // Only a file is ever replaced: a device, a pipe or a folder at the target is left alone.
    const QString outputPath = parser.value(outputOption);
    const QFileInfo output(outputPath);
    if (output.exists() && !output.isFile())
        throw ToolError{QStringLiteral("\"%1\" موجود وليس ملفًا عاديًا؛ اختر مسار ملف للبطاقة").arg(outputPath), 2};

    // The layout is read as the program imports one: a regular file, its kinds, and every value
    // within the layout editor's range, or nothing is drawn.
    PrintSettings settings;
    if (parser.isSet(layoutOption)) {
        const LayoutFileRead layout = readLayoutFile(parser.value(layoutOption));
        if (!layout.settings)
            throw ToolError{layout.error};
        settings = *layout.settings;
    }
    const CardPrintDataModel model = CardPrintDataModel::fromJson(
        readJsonObject(parser.value(printDataOption), QStringLiteral("ملف بيانات الطباعة")));

    const QString language = parser.isSet(languageOption) ? parser.value(languageOption) : settings.defaultLanguage;
    if (language != QLatin1String("en") && language != QLatin1String("ar"))
        throw ToolError{QStringLiteral("لغة البطاقة يجب أن تكون en أو ar، لا \"%1\"").arg(language), 2};

    CardPrintRequest request;
    request.cardNumber = parser.value(cardNumberOption);
    request.printData = CardPrintData::fromModel(model, readFile(parser.value(photoOption), QStringLiteral("ملف الصورة")));
    request.showBarcode = parser.isSet(barcodeOption) || (settings.showBarcode && !parser.isSet(noBarcodeOption));
    request.showDefault = !parser.isSet(noDefaultOption);
    request.showCategory = !parser.isSet(noCategoryOption);
    request.showMembership = !parser.isSet(noMembershipOption);
    request.showPower = !parser.isSet(noPowerOption);
    if (parser.isSet(namesOption)) {
        request.selectedNames = parser.value(namesOption).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    } else {
        // As the print preview starts: only the last word of the second name.
        const QStringList parts = model.sName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            request.selectedNames = {parts.constLast()};
    }

    const CardPdfJob job = makeCardPdfJob(request, settings, language, loadCardFont(PrintSettings::boldFontPath()),
                                          loadCardFont(PrintSettings::mediumFontPath()));
    const QByteArray pdf = writeCardPdf(job);

    // Written beside the target and renamed over it at the end: a failed run leaves no half file.
    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
        throw ToolError{QStringLiteral("تعذّر كتابة \"%1\": %2").arg(outputPath, out.errorString())};
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing here draws on a screen: pixels only go through cairo, so no GUI application is needed.
    QCoreApplication app(argc, argv);
    // Standard error is for the one message a failed run prints; steps are logged on request only.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("tessel.*.debug=false"));
    QCoreApplication::setApplicationName(QStringLiteral("tesseladmin-card"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSEL_VERSION));
    try {
        return run(app);
    } catch (const ToolError &error) {
        printError(error.message);
        return error.exitCode;
    } catch (const CardPdfError &error) {
        printError(error.message());
    } catch (const ParseError &error) {
        printError(error.message());
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
    }
    return 1;
}
