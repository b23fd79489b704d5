#include "controllers/card_print_preview_controller.h"

#include "printing/card_document.h"
#include "printing/card_renderer.h"

#include "controllers/print_settings_controller.h"
#include "core/network/api_client.h"
#include "core/network/error_handler.h"
#include "core/utils/date_format.h"
#include "core/utils/logging.h"
#include "framework/toast_center.h"
#include "printing/barcode_check.h"
#include "printing/card_pdf_error.h"
#include "printout/card_pdf_file.h"
#include "printout/card_pdf_pages.h"
#include "printing/card_pdf_writer.h"
#include "printout/card_print_job.h"
#include "printout/card_printer.h"
#include "printing/photo_source.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// The diagnostic lines of the print path print an absent value as "null".
QString orNull(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

QString listText(const QStringList &items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QVariant optionalValue(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The print dialog for the admin, tied to the window the page is in (and blocking it alone).
CardPrintPreviewController::JobSender dialogSender(QWindow *window)
{
    return [owner = QPointer<QWindow>(window)](QByteArray pdf, QString jobName, QSizeF pageSizePt,
                                               CardReadBack readBack) {
        return printCardWithDialog(std::move(pdf), std::move(jobName), pageSizePt, owner.data(), std::move(readBack));
    };
}

// The barcode read back from the document at the resolution of the printer chosen for it: a card
// the door scanner cannot read is a wasted card. Nothing to read when `cardNumber` is "".
CardReadBack barcodeReadBack(QByteArray pdf, PrintSettings layout, QString cardNumber)
{
    if (cardNumber.isEmpty())
        return {};
    return [pdf = std::move(pdf), layout = std::move(layout), cardNumber = std::move(cardNumber)](int printerDpi) {
        return verifyCardBarcodeAsync(pdf, layout, cardNumber, printerDpi);
    };
}

} // namespace

CardPrintPreviewController::CardPrintPreviewController(CardPrintDataModel printData, QString initialCardNumber,
                                                       std::optional<QString> initialCardCreateDate, ApiClient &api,
                                                       PrintSettingsController &settings, ToastCenter &toasts,
                                                       QObject *parent)
    : Controller(parent)
    , m_printData(std::move(printData))
    , m_initialCardNumber(std::move(initialCardNumber))
    , m_initialCardCreateDate(std::move(initialCardCreateDate))
    , m_api(api)
    , m_settings(settings)
    , m_toasts(toasts)
    , m_nameParts(new NamePartListModel({[this]() -> const QStringList & { return m_sNameParts; },
                                         [this]() -> const QMap<int, bool> & { return m_nameSelection; },
                                         [this](int index, bool selected) { toggleNamePart(index, selected); }},
                                        this))
{
    connect(this, &CardPrintPreviewController::nameSelectionChanged, m_nameParts, &NamePartListModel::selectionChanged);
    connect(&m_settings, &PrintSettingsController::previewLanguageChanged, this, [this] {
        Q_EMIT currentLangChanged();
        Q_EMIT groupIdChanged();
        scheduleRefresh();
    });
    // A layout changed in the editor opened from the preview shows on the page when it is back.
    connect(&m_settings, &PrintSettingsController::settingsChanged, this, &CardPrintPreviewController::scheduleRefresh);
    connect(&m_settings, &PrintSettingsController::fontsChanged, this, &CardPrintPreviewController::scheduleRefresh);
}

CardPrintPreviewController::~CardPrintPreviewController() = default;

void CardPrintPreviewController::onInit()
{
    if (m_showBarcode != m_settings.settings().showBarcode) {
        m_showBarcode = m_settings.settings().showBarcode;
        Q_EMIT showBarcodeChanged();
    }

    m_sNameParts = m_printData.sName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    m_nameParts->partsChanged();
    // Only the last word of the second name at first: the first name and the family name make
    // the shortest name that still tells members apart.
    m_nameSelection.clear();
    for (int i = 0; i < m_sNameParts.size(); ++i)
        m_nameSelection.insert(i, i == m_sNameParts.size() - 1);
    Q_EMIT nameSelectionChanged();

    m_cardsMap.clear();
    for (const CardPrintItem &card : std::as_const(m_printData.cards)) {
        const auto existing = std::find_if(m_cardsMap.begin(), m_cardsMap.end(),
                                           [&](const auto &entry) { return entry.first == card.cardNumber; });
        if (existing != m_cardsMap.end())
            existing->second = card;
        else
            m_cardsMap.append({card.cardNumber, card});
    }

    QStringList keys;
    for (const auto &entry : std::as_const(m_cardsMap))
        keys << entry.first;
    qCDebug(lcPrint).noquote() << "[CardPrint] cardsMap keys: " + listText(keys);
    qCDebug(lcPrint).noquote() << "[CardPrint] initialCardNumber: " + m_initialCardNumber;
    qCDebug(lcPrint).noquote() << "[CardPrint] initialCardCreateDate: " + orNull(m_initialCardCreateDate);

    chooseCard();

    const std::optional<CardPrintItem> card = selectedCard();
    qCDebug(lcPrint).noquote() << "[CardPrint] selectedCardNumber: " + orNull(m_selectedCardNumber);
    qCDebug(lcPrint).noquote() << "[CardPrint] selectedCard status: "
            + (card ? card->status : QStringLiteral("null"));

    QCoro::connect(loadPhoto(), this, [] { });
}

void CardPrintPreviewController::onClose()
{
    m_closed = true;
}

void CardPrintPreviewController::chooseCard()
{
    if (m_initialCardNumber.contains(QLatin1Char('*'))) {
        // The list shows the number masked by the server: the visible beginning is what is known.
        m_maskPattern = m_initialCardNumber;
        qCDebug(lcPrint).noquote() << QStringLiteral("[CardPrint] matching by prefix: \"%1\"")
                                          .arg(m_initialCardNumber.left(m_initialCardNumber.indexOf(QLatin1Char('*'))));
        QStringList described;
        for (const CardPrintItem &card : CardChoice::prefixMatches(m_printData.cards, m_initialCardNumber))
            described << card.cardNumber + QStringLiteral(" (") + orNull(card.createDate) + QLatin1Char(')');
        qCDebug(lcPrint).noquote() << "[CardPrint] prefix matches: " + listText(described);
    }
    setSelectedCardNumber(CardChoice::cardForPrint(m_printData.cards, m_initialCardNumber, m_initialCardCreateDate));
}

void CardPrintPreviewController::setSelectedCardNumber(std::optional<QString> number)
{
    if (m_selectedCardNumber == number)
        return;
    m_selectedCardNumber = std::move(number);
    Q_EMIT selectedCardChanged();
    scheduleRefresh();
}

std::optional<CardPrintItem> CardPrintPreviewController::selectedCard() const
{
    if (!m_selectedCardNumber)
        return std::nullopt;
    for (const auto &entry : m_cardsMap) {
        if (entry.first == *m_selectedCardNumber)
            return entry.second;
    }
    return std::nullopt;
}

QVariant CardPrintPreviewController::selectedCardNumberValue() const
{
    return optionalValue(m_selectedCardNumber);
}

QString CardPrintPreviewController::displayCardNumber() const
{
    return m_selectedCardNumber ? maskCardNumber(*m_selectedCardNumber) : QString();
}

QString CardPrintPreviewController::cleanCardNumber() const
{
    if (!m_selectedCardNumber)
        return {};
    QString clean = *m_selectedCardNumber;
    clean.remove(QLatin1Char('*'));
    return clean;
}

QString CardPrintPreviewController::selectedCardStatus() const
{
    const std::optional<CardPrintItem> card = selectedCard();
    return card ? card->status : QString();
}

bool CardPrintPreviewController::selectedCardFrozen() const
{
    const std::optional<CardPrintItem> card = selectedCard();
    return card && card->frozen;
}

QVariant CardPrintPreviewController::selectedCardCreateDateValue() const
{
    const std::optional<CardPrintItem> card = selectedCard();
    return card ? optionalValue(card->createDate) : QVariant();
}

bool CardPrintPreviewController::selectedCardActive() const
{
    return selectedCardStatus() == QStringLiteral("active");
}

QString CardPrintPreviewController::selectedCardChipText() const
{
    return selectedCardActive() ? QStringLiteral("نشط") : QStringLiteral("معطل");
}

QString CardPrintPreviewController::selectedCardStatusText() const
{
    if (!hasSelectedCard())
        return QStringLiteral("غير معروف");
    QString status = selectedCardStatus();
    if (status == QStringLiteral("active"))
        return QStringLiteral("نشط");
    if (status == QStringLiteral("disabled"))
        return QStringLiteral("معطل");
    return status;
}

QString CardPrintPreviewController::selectedCardCreateDateText() const
{
    const std::optional<CardPrintItem> card = selectedCard();
    return card && card->createDate ? formatDisplayDate(*card->createDate) : QString();
}

QString CardPrintPreviewController::powerText() const
{
    return QStringLiteral("%1").arg(m_printData.power, 2, 10, QLatin1Char('0'));
}

QString CardPrintPreviewController::maskCardNumber(const QString &number) const
{
    return CardChoice::maskedLike(number, m_maskPattern);
}

QVariantList CardPrintPreviewController::nameSelectionValue() const
{
    QVariantList marks;
    marks.reserve(m_sNameParts.size());
    for (int i = 0; i < m_sNameParts.size(); ++i)
        marks.append(m_nameSelection.value(i, false));
    return marks;
}

QStringList CardPrintPreviewController::selectedNames() const
{
    QStringList names;
    for (int i = 0; i < m_sNameParts.size(); ++i) {
        if (m_nameSelection.value(i, false))
            names << m_sNameParts.at(i);
    }
    return names;
}

QString CardPrintPreviewController::currentLang() const
{
    return m_settings.previewLanguage();
}

QVariant CardPrintPreviewController::defaultGroupNameValue() const
{
    return optionalValue(m_printData.defaultGroupName(currentLang()));
}

QVariant CardPrintPreviewController::categoryGroupNameValue() const
{
    return optionalValue(m_printData.categoryGroupName(currentLang()));
}

QVariant CardPrintPreviewController::membershipGroupNameValue() const
{
    return optionalValue(m_printData.membershipGroupName(currentLang()));
}

QString CardPrintPreviewController::groupId() const
{
    return m_printData.buildGroupId(currentLang(), m_showCategoryGroup, m_showDefaultGroup, m_showMembershipGroup,
                                    m_showPower);
}

void CardPrintPreviewController::toggleNamePart(int index, bool selected)
{
    // Only the words there are; a stray index from a screen would mark nothing that prints.
    if (index < 0 || index >= m_sNameParts.size())
        return;
    if (m_nameSelection.value(index, false) == selected)
        return;
    m_nameSelection.insert(index, selected);
    Q_EMIT nameSelectionChanged();
    scheduleRefresh();
}

void CardPrintPreviewController::setFlag(bool &flag, bool on, void (CardPrintPreviewController::*changed)(),
                                         bool changesGroupId)
{
    if (flag == on)
        return;
    flag = on;
    Q_EMIT(this->*changed)();
    if (changesGroupId)
        Q_EMIT groupIdChanged();
    scheduleRefresh();
}

bool CardPrintPreviewController::toggleDefaultGroup(bool on)
{
    setFlag(m_showDefaultGroup, on, &CardPrintPreviewController::showDefaultGroupChanged, true);
    return on;
}

bool CardPrintPreviewController::toggleCategoryGroup(bool on)
{
    setFlag(m_showCategoryGroup, on, &CardPrintPreviewController::showCategoryGroupChanged, true);
    return on;
}

bool CardPrintPreviewController::toggleMembershipGroup(bool on)
{
    setFlag(m_showMembershipGroup, on, &CardPrintPreviewController::showMembershipGroupChanged, true);
    return on;
}

bool CardPrintPreviewController::togglePower(bool on)
{
    setFlag(m_showPower, on, &CardPrintPreviewController::showPowerChanged, true);
    return on;
}

bool CardPrintPreviewController::toggleBarcode(bool on)
{
    setFlag(m_showBarcode, on, &CardPrintPreviewController::showBarcodeChanged, false);
    // Without a barcode there is nothing that could fail to scan.
    if (!barcodeDrawn())
        setBarcodeWarning(QString());
    return on;
}

void CardPrintPreviewController::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    const bool failedBefore = photoFailed();
    m_isLoading = value;
    if (!m_closed) {
        Q_EMIT isLoadingChanged();
        if (photoFailed() != failedBefore)
            Q_EMIT photoFailedChanged();
    }
}

void CardPrintPreviewController::setPhotoData(std::optional<QByteArray> data)
{
    const bool failedBefore = photoFailed();
    m_photoData = std::move(data);
    if (!m_closed) {
        Q_EMIT photoDataChanged();
        if (photoFailed() != failedBefore)
            Q_EMIT photoFailedChanged();
    }
    scheduleRefresh();
}

QCoro::Task<void> CardPrintPreviewController::loadPhoto()
{
    // Fetched once for the life of the page; the answer is kept, good or bad.
    if (m_photoRequested)
        co_return;
    m_photoRequested = true;

    const qint64 userId = m_printData.userId;
    qCDebug(lcPrint).noquote() << "[CardPrint] loadPhoto called for user " + QString::number(userId);
    qCDebug(lcPrint).noquote() << "[CardPrint] printData.fName: " + m_printData.fName;
    qCDebug(lcPrint).noquote() << "[CardPrint] printData.cards count: " + QString::number(m_printData.cards.size());

    if (userId <= 0) {
        qCDebug(lcPrint).noquote() << "[CardPrint] Invalid userId: " + QString::number(userId);
        setIsLoading(false);
        co_return;
    }

    setIsLoading(true);
    const QString path = QStringLiteral("/users/%1/photo").arg(userId);
    qCDebug(lcPrint).noquote() << "[CardPrint] About to make request to " + path;

    QPointer<CardPrintPreviewController> self(this);
    std::optional<QByteArray> photo;
    try {
        RequestOptions options;
        options.responseType = ResponseType::Bytes;
        options.receiveTimeout = m_photoReceiveTimeout;
        HttpClient &client = m_api.client();
        const ApiResponse response = co_await client.get(path, QUrlQuery(), options);
        qCDebug(lcPrint).noquote() << "[CardPrint] Request completed with status: " + QString::number(response.statusCode);
        // The client hands photos over as raw bytes; an empty answer has no body at all.
        qCDebug(lcPrint).noquote() << "[CardPrint] Response type: "
                + (response.bytes.isEmpty() ? QStringLiteral("null") : QStringLiteral("bytes"));
        if (!response.bytes.isEmpty()) {
            qCDebug(lcPrint).noquote() << QStringLiteral("[CardPrint] Photo size: %1 bytes").arg(response.bytes.size());
            // Decoded whole once, now, on a worker: a photo that is no JPEG or PNG, or one whose
            // data stops early, is no photo for a card, and the page shows its photo failure
            // rather than a card with a grey half.
            const QString refusal = co_await QtConcurrent::run(&PhotoSource::refusalFor, response.bytes);
            if (refusal.isEmpty())
                photo = response.bytes;
            else
                qCInfo(lcPrint).noquote() << "[CardPrint] photo refused: " + refusal;
        }
    } catch (const std::exception &e) {
        // The request's address carries no token; the failure's text is the transport's own.
        qCDebug(lcPrint).noquote() << "[CardPrint] Error in loadPhoto: " + QString::fromUtf8(e.what());
        const auto *api = dynamic_cast<const ApiException *>(&e);
        qCDebug(lcPrint).noquote() << "[CardPrint] StackTrace: loadPhoto <- onInit, GET " + path
                + (api ? QStringLiteral(" (%1, status %2)").arg(toString(api->kind())).arg(api->statusCode())
                       : QString());
        photo.reset();
    }

    if (!self) {
        qCDebug(lcPrint).noquote() << QStringLiteral("[CardPrint] Done. photoData null: %1")
                                              .arg(photo ? QStringLiteral("false") : QStringLiteral("true"));
        co_return;
    }
    if (photo)
        setPhotoData(std::move(photo));
    setIsLoading(false);
    qCDebug(lcPrint).noquote() << QStringLiteral("[CardPrint] Done. photoData null: %1")
                                          .arg(m_photoData ? QStringLiteral("false") : QStringLiteral("true"));
}

CardPrintData CardPrintPreviewController::buildPrintData() const
{
    return CardPrintData::fromModel(m_printData, m_photoData.value_or(QByteArray()));
}

QCoro::Task<QByteArray> CardPrintPreviewController::generatePdf()
{
    if (!m_photoData)
        co_return QByteArray();
    // Checked before the stars are taken out: "4100****56" without them is 410056, another card.
    if (m_showBarcode && m_selectedCardNumber) {
        if (const QString problem = cardNumberPrintProblem(*m_selectedCardNumber); !problem.isEmpty())
            throw CardPdfError(problem);
    }
    CardPrintRequest request;
    request.cardNumber = cleanCardNumber();
    request.printData = buildPrintData();
    request.showBarcode = m_showBarcode;
    request.showCategory = m_showCategoryGroup;
    request.showDefault = m_showDefaultGroup;
    request.showMembership = m_showMembershipGroup;
    request.showPower = m_showPower;
    request.selectedNames = selectedNames();
    // The layout and the language as they are now; a change from here on is for the next card.
    co_return m_settings.renderer()->render(request, m_settings.settings(), m_settings.previewLanguage());
}

bool CardPrintPreviewController::barcodeDrawn() const
{
    return m_showBarcode && !cleanCardNumber().isEmpty();
}

QCoro::Task<void> CardPrintPreviewController::printCard(QWindow *window)
{
    if (!m_photoData) {
        qCDebug(lcPrint).noquote() << "[CardPrint] print asked without a photo; nothing to print";
        co_return;
    }
    // Everything the job needs, taken now: the page may be closed while the card is made.
    const PrintSettings layout = m_settings.settings();
    const bool checkBarcode = barcodeDrawn();
    const QString cardNumber = cleanCardNumber();
    const QString jobName = cardJobName(m_printData.fName);
    const JobSender send = m_jobSender ? m_jobSender : dialogSender(window);
    ToastCenter &toasts = m_toasts;
    try {
        const QByteArray pdf = co_await generatePdf();
        co_await send(pdf, jobName, cardPageSizePt(layout),
                      barcodeReadBack(pdf, layout, checkBarcode ? cardNumber : QString()));
    } catch (const std::exception &e) {
        qCWarning(lcPrint).noquote() << "[CardPrint] print failed: " + QString::fromUtf8(e.what());
        toasts.failure(QStringLiteral("خطأ"), ErrorHandler::handle(e));
    }
}

QCoro::QmlTask CardPrintPreviewController::printCardAsync(QWindow *window)
{
    return printCard(window);
}

void CardPrintPreviewController::refreshPreview()
{
    QCoro::connect(regenerate(), this, [] { });
}

void CardPrintPreviewController::scheduleRefresh()
{
    // Changes that come together (a language switch redraws several rows) make one document.
    if (m_refreshQueued || !m_photoData)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refreshPreview();
    });
}

QCoro::Task<void> CardPrintPreviewController::regenerate()
{
    if (m_generating) {
        // The running generation read the old choices; it runs again with the new ones.
        m_generateAgain = true;
        co_return;
    }
    m_generating = true;
    QPointer<CardPrintPreviewController> self(this);
    for (;;) {
        m_generateAgain = false;
        QByteArray pdf;
        QString error;
        // generatePdf reads the layout and the choices as it starts, so these are the ones the
        // document is made with.
        const PrintSettings layout = m_settings.settings();
        QString barcodeNumber = barcodeDrawn() ? cleanCardNumber() : QString();
        try {
            pdf = co_await generatePdf();
        } catch (const std::exception &e) {
            error = ErrorHandler::handle(e);
            qCInfo(lcPrint).noquote() << "[CardPrint] preview not generated: " + QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        if (m_generateAgain)
            continue;
        setPreview(std::move(pdf), std::move(error), layout, std::move(barcodeNumber));
        break;
    }
    m_generating = false;
}

void CardPrintPreviewController::setPreview(QByteArray pdf, QString error, const PrintSettings &layout,
                                            QString barcodeNumber)
{
    if (pdf == m_pdf && error == m_pdfError)
        return;
    m_pdfLayout = layout;
    m_pdfBarcodeNumber = pdf.isEmpty() ? QString() : std::move(barcodeNumber);
    m_pdf = std::move(pdf);
    m_pdfError = std::move(error);
    ++m_pdfRevision;
    if (m_pdfBarcodeNumber.isEmpty())
        setBarcodeWarning(QString());
    Q_EMIT pdfChanged();
}

void CardPrintPreviewController::setBarcodeWarning(const QString &warning)
{
    if (m_barcodeWarning == warning)
        return;
    m_barcodeWarning = warning;
    Q_EMIT barcodeWarningChanged();
}

QImage CardPrintPreviewController::renderPreview(const QSize &boxPx)
{
    if (m_pdf.isEmpty() || boxPx.width() < 1 || boxPx.height() < 1)
        return {};
    QImage image;
    try {
        CardPdfPages pages(m_pdf, QStringLiteral("تعذّر قراءة مستند البطاقة للعرض"));
        const QSizeF pagePt = pages.document().pagePointSize(0);
        const QSize pixels = pagePt.scaled(QSizeF(boxPx), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
        image = pages.document().render(0, pixels);
    } catch (const CardPdfError &) {
        return {};
    }
    checkPreviewImage(image);
    return image;
}

QString CardPrintPreviewController::checkPreviewImage(const QImage &image)
{
    // Switched off since the document was made: no barcode is wanted, none can fail.
    if (m_pdfBarcodeNumber.isEmpty() || !barcodeDrawn() || image.isNull()) {
        setBarcodeWarning(QString());
        return m_barcodeWarning;
    }
    const bool reads = BarcodeCheck::readsAs(decodeCardPicture(image, m_pdfLayout), m_pdfBarcodeNumber);
    setBarcodeWarning(reads ? QString() : BarcodeCheck::unreadableMessage());
    return m_barcodeWarning;
}

void CardPrintPreviewController::setPreviewBarcodeRead(int revision, const QStringList &decoded)
{
    if (revision != m_pdfRevision)
        return;
    const bool reads = m_pdfBarcodeNumber.isEmpty() || !barcodeDrawn()
            || BarcodeCheck::readsAs(decoded, m_pdfBarcodeNumber);
    setBarcodeWarning(reads ? QString() : BarcodeCheck::unreadableMessage());
}

QString CardPrintPreviewController::pdfFileName() const
{
    return cardJobName(m_printData.fName);
}

QCoro::Task<void> CardPrintPreviewController::printPreviewDocument(QWindow *window)
{
    if (m_pdf.isEmpty()) {
        qCDebug(lcPrint).noquote() << "[CardPrint] preview print asked without a document; nothing to print";
        co_return;
    }
    // The document as shown, with what it was made from: the page may change or close meanwhile.
    const QByteArray pdf = m_pdf;
    const PrintSettings layout = m_pdfLayout;
    const QString barcodeNumber = m_pdfBarcodeNumber;
    const JobSender send = m_jobSender ? m_jobSender : dialogSender(window);
    ToastCenter &toasts = m_toasts;
    try {
        co_await send(pdf, QString::fromLatin1(kPreviewJobName), cardPageSizePt(layout),
                      barcodeReadBack(pdf, layout, barcodeNumber));
    } catch (const std::exception &e) {
        qCWarning(lcPrint).noquote() << "[CardPrint] preview print failed: " + QString::fromUtf8(e.what());
        toasts.failure(QStringLiteral("خطأ"), ErrorHandler::handle(e));
    }
}

QCoro::QmlTask CardPrintPreviewController::printPreviewDocumentAsync(QWindow *window)
{
    return printPreviewDocument(window);
}

bool CardPrintPreviewController::savePdfTo(const QString &path)
{
    return writePdf(path, m_pdf);
}

bool CardPrintPreviewController::writePdf(const QString &path, const QByteArray &pdf)
{
    if (pdf.isEmpty())
        return false;
    try {
        writeFileAtomically(path, pdf);
    } catch (const std::exception &e) {
        qCWarning(lcPrint).noquote() << "[CardPrint] saving the card failed: " + QString::fromUtf8(e.what());
        m_toasts.failure(QStringLiteral("خطأ"), ErrorHandler::handle(e));
        return false;
    }
    m_toasts.success(QStringLiteral("تم الحفظ"), QStringLiteral("حُفظ الكرت في %1").arg(QFileInfo(path).fileName()));
    return true;
}

QCoro::Task<QString> CardPrintPreviewController::savePdf(QWindow *window)
{
    if (m_pdf.isEmpty())
        co_return QString();
    // The bytes shown when the admin asked; a change while the dialog is open is not what he saw.
    const QByteArray shown = m_pdf;
    QPointer<CardPrintPreviewController> self(this);
    const std::optional<QString> path = co_await askPdfSavePath(pdfFileName(), window);
    if (!path || !self)
        co_return QString();
    co_return writePdf(*path, shown) ? *path : QString();
}

QCoro::QmlTask CardPrintPreviewController::savePdfAsync(QWindow *window)
{
    return savePdf(window);
}
