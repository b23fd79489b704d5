// tesseladmin-card: draws member cards as PDF without the program's window, from the same print
// data the server sends and the same stored layout the program uses: one card, or with --batch a
// list of cards as one document.

#include "card_batch.h"
#include "card_tool_input.h"
#include "core/utils/parse_error.h"
#include "data/models/card_choice.h"
#include "data/models/card_print_data_model.h"
#include "data/models/print_settings_model.h"
#include "printing/card_document.h"
#include "printing/card_font.h"
#include "printing/card_pdf_error.h"
#include "printing/card_renderer.h"
#include "printing/layout_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cstdio>
#include <optional>

namespace {

void printLine(const QString &text)
{
    std::fputs(("tesseladmin-card: " + text + '\n').toUtf8().constData(), stderr);
}

QJsonObject readJsonObject(const QString &path, const QString &what)
{
    const QJsonDocument document = readJsonFile(path, what);
    if (!document.isObject())
        throw ToolError{QStringLiteral("%1 \"%2\" ليس كائن JSON").arg(what, path)};
    return document.object();
}

// What the command line chooses for every card of the run.
struct CardChoices
{
    PrintSettings settings;
    QString language;
    bool showBarcode = false;
    bool showDefault = true;
    bool showCategory = true;
    bool showMembership = true;
    bool showPower = true;
    // The parts of the second name; unset: each member's own first selection.
    std::optional<QStringList> names;
    std::shared_ptr<const CardRenderer> renderer;
};

CardPdfJob makeJob(const CardChoices &choices, const CardPrintDataModel &model, const QByteArray &photo,
                   const QString &cardNumber)
{
    CardPrintRequest request;
    request.cardNumber = cardNumber;
    request.printData = CardPrintData::fromModel(model, photo);
    request.showBarcode = choices.showBarcode;
    request.showDefault = choices.showDefault;
    request.showCategory = choices.showCategory;
    request.showMembership = choices.showMembership;
    request.showPower = choices.showPower;
    // Unless chosen, as the print preview and the batch screen start.
    request.selectedNames = choices.names ? *choices.names : CardChoice::firstNameSelection(model.sName);
    return choices.renderer->job(request, choices.settings, choices.language);
}

// The line --verbose prints for each card.
QString cardLine(qsizetype position, qsizetype count, const CardPrintDataModel &model, const QString &cardNumber)
{
    return QStringLiteral("البطاقة %1 من %2: العضو رقم %3، الكرت %4").arg(position).arg(count).arg(model.userId).arg(cardNumber);
}

// Written beside the target and renamed over it at the end: a failed run leaves no half file.
void writeOutput(const QString &outputPath, const QByteArray &pdf)
{
    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
        throw ToolError{QStringLiteral("تعذّر كتابة \"%1\": %2").arg(outputPath, out.errorString())};
}

QByteArray drawOneCard(const QCommandLineParser &parser, const CardChoices &choices, bool verbose)
{
    const CardPrintDataModel model = CardPrintDataModel::fromJson(
        readJsonObject(parser.value(QStringLiteral("print-data")), QStringLiteral("ملف بيانات الطباعة")));
    const QByteArray photo = readInputFile(parser.value(QStringLiteral("photo")), QStringLiteral("ملف الصورة"));
    const QString cardNumber = parser.value(QStringLiteral("card-number"));
    const CardPdfJob job = makeJob(choices, model, photo, cardNumber);
    if (verbose)
        printLine(cardLine(1, 1, model, cardNumber));
    return writeCardPdf(job);
}

QByteArray drawBatch(const QString &listPath, const CardChoices &choices, bool verbose)
{
    const CardBatchList list = CardBatchList::read(listPath);
    QList<CardPdfJob> jobs;
    QStringList labels;
    jobs.reserve(list.size());
    labels.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const CardBatchEntry entry = list.entry(i);
        // An empty number would quietly leave one card of the season without its barcode.
        if (choices.showBarcode) {
            if (const QString problem = cardNumberPrintProblem(entry.cardNumber); !problem.isEmpty())
                throw batchEntryError(entry.label, problem);
        }
        jobs.append(makeJob(choices, entry.printData, entry.photo, entry.cardNumber));
        labels.append(entry.label);
        if (verbose)
            printLine(cardLine(entry.position, list.size(), entry.printData, entry.cardNumber));
    }
    return drawCardBatch(jobs, labels);
}

int run(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders member cards as a PDF, as the program prints them: one card, or "
                                                    "with --batch a list of cards as one document, a page per card."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption printDataOption(QStringLiteral("print-data"), QStringLiteral("Print data object as the server sends it."), QStringLiteral("DATA.json"));
    const QCommandLineOption photoOption(QStringLiteral("photo"), QStringLiteral("The member's photo."), QStringLiteral("PHOTO"));
    const QCommandLineOption cardNumberOption(QStringLiteral("card-number"), QStringLiteral("Number encoded in the barcode."), QStringLiteral("NUMBER"));
    const QCommandLineOption batchOption(QStringLiteral("batch"), QStringLiteral("JSON array of cards, each {\"print_data\": {...}, \"photo\": \"PATH\", \"card_number\": \"...\"} (a relative photo path is taken from the list's folder), instead of --print-data, --photo, --card-number and --names."), QStringLiteral("LIST.json"));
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
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Print a line for each card to standard error."));
    parser.addOptions({printDataOption, photoOption, cardNumberOption, batchOption, outputOption, layoutOption,
                       languageOption, barcodeOption, noBarcodeOption, namesOption, noDefaultOption,
                       noCategoryOption, noMembershipOption, noPowerOption, verboseOption});
    parser.process(app);

    const bool batch = parser.isSet(batchOption);
    if (batch) {
        // Each card of the list brings its own; one given for all would be a mistake either way.
        for (const QCommandLineOption &excluded : {printDataOption, photoOption, cardNumberOption, namesOption}) {
            if (parser.isSet(excluded)) {
                throw ToolError{QStringLiteral("لا يجتمع --%1 و --batch: كل كرت في القائمة يحمل بياناته")
                                    .arg(excluded.names().constLast()), 2};
            }
        }
    }
    const QList<QCommandLineOption> required = batch ? QList{outputOption}
                                                     : QList{printDataOption, photoOption, cardNumberOption, outputOption};
    for (const QCommandLineOption &option : required) {
        if (!parser.isSet(option))
            throw ToolError{QStringLiteral("الخيار --%1 مطلوب (انظر --help)").arg(option.names().constLast()), 2};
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
    CardChoices choices;
    if (parser.isSet(layoutOption)) {
        const LayoutFileRead layout = readLayoutFile(parser.value(layoutOption));
        if (!layout.settings)
            throw ToolError{layout.error};
        choices.settings = *layout.settings;
    }
    choices.language = parser.isSet(languageOption) ? parser.value(languageOption) : choices.settings.defaultLanguage;
    if (choices.language != QLatin1String("en") && choices.language != QLatin1String("ar"))
        throw ToolError{QStringLiteral("لغة البطاقة يجب أن تكون en أو ar، لا \"%1\"").arg(choices.language), 2};
    choices.showBarcode = parser.isSet(barcodeOption) || (choices.settings.showBarcode && !parser.isSet(noBarcodeOption));
    choices.showDefault = !parser.isSet(noDefaultOption);
    choices.showCategory = !parser.isSet(noCategoryOption);
    choices.showMembership = !parser.isSet(noMembershipOption);
    choices.showPower = !parser.isSet(noPowerOption);
    if (parser.isSet(namesOption))
        choices.names = parser.value(namesOption).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The fonts before any card: without them nothing can be drawn, and the message says where
    // they belong. They are the only fonts this process draws with.
    CardFont::withoutSystemFonts();
    choices.renderer = CardRenderer::fromAssets();
    if (!choices.renderer->ready())
        throw CardPdfError(choices.renderer->failure());

    const bool verbose = parser.isSet(verboseOption);
    writeOutput(outputPath, batch ? drawBatch(parser.value(batchOption), choices, verbose)
                                  : drawOneCard(parser, choices, verbose));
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
        printLine(error.message);
        return error.exitCode;
    } catch (const CardPdfError &error) {
        printLine(error.message());
    } catch (const ParseError &error) {
        printLine(error.message());
    } catch (const std::exception &error) {
        printLine(QString::fromUtf8(error.what()));
    }
    return 1;
}
