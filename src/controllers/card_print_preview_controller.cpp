#include "controllers/card_print_preview_controller.h"

#include "controllers/print_settings_controller.h"
#include "core/utils/logging.h"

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

// An absent value becomes an invalid QVariant, which QML sees as undefined, so a screen can tell
// it from an empty text.
QVariant optionalValue(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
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
    , m_settings(settings)
    , m_photo(m_printData, api)
    , m_document({[this] { return m_photo.hasPhoto(); },
                  [this] {
                      const QByteArray photo = m_photo.data().value_or(QByteArray());
                      return m_choices.request(m_card, CardPrintData::fromModel(m_printData, photo));
                  },
                  [this] { return m_choices.barcodeNumber(m_card); }},
                 settings)
    , m_output(m_document, settings, toasts, m_printData.fName)
{
    connect(&m_choices, &CardPrintPreviewChoices::showDefaultGroupChanged, this,
            &CardPrintPreviewController::showDefaultGroupChanged);
    connect(&m_choices, &CardPrintPreviewChoices::showCategoryGroupChanged, this,
            &CardPrintPreviewController::showCategoryGroupChanged);
    connect(&m_choices, &CardPrintPreviewChoices::showMembershipGroupChanged, this,
            &CardPrintPreviewController::showMembershipGroupChanged);
    connect(&m_choices, &CardPrintPreviewChoices::showPowerChanged, this,
            &CardPrintPreviewController::showPowerChanged);
    connect(&m_choices, &CardPrintPreviewChoices::showBarcodeChanged, this,
            &CardPrintPreviewController::showBarcodeChanged);
    connect(&m_choices, &CardPrintPreviewChoices::groupIdChanged, this, &CardPrintPreviewController::groupIdChanged);
    connect(&m_choices, &CardPrintPreviewChoices::changed, &m_document, &CardPrintPreviewDocument::choicesChanged);

    connect(&m_photo, &CardPrintPreviewPhoto::isLoadingChanged, this,
            [this] { toPage(&CardPrintPreviewController::isLoadingChanged); });
    connect(&m_photo, &CardPrintPreviewPhoto::failedChanged, this,
            [this] { toPage(&CardPrintPreviewController::photoFailedChanged); });
    connect(&m_photo, &CardPrintPreviewPhoto::dataChanged, this, [this] {
        toPage(&CardPrintPreviewController::hasPhotoChanged);
        m_document.scheduleRefresh();
    });

    connect(&m_document, &CardPrintPreviewDocument::barcodeWarningChanged, this,
            &CardPrintPreviewController::barcodeWarningChanged);
    // The document follows the language by itself; the rows and the membership number here.
    connect(&m_settings, &PrintSettingsController::previewLanguageChanged, this, [this] {
        Q_EMIT groupNamesChanged();
        Q_EMIT groupIdChanged();
    });
}

CardPrintPreviewController::~CardPrintPreviewController() = default;

void CardPrintPreviewController::onInit()
{
    m_choices.start(m_printData.sName, m_settings.settings().showBarcode);

    QStringList keys;
    for (const auto &entry : CardChoice::byNumber(m_printData.cards))
        keys << entry.first;
    qCDebug(lcPrint).noquote() << "[CardPrint] cardsMap keys: " + listText(keys);
    qCDebug(lcPrint).noquote() << "[CardPrint] initialCardNumber: " + m_initialCardNumber;
    qCDebug(lcPrint).noquote() << "[CardPrint] initialCardCreateDate: " + orNull(m_initialCardCreateDate);

    chooseCard();

    qCDebug(lcPrint).noquote() << "[CardPrint] selectedCardNumber: " + orNull(m_card.number);
    qCDebug(lcPrint).noquote() << "[CardPrint] selectedCard status: "
            + (m_card.card ? m_card.card->status : QStringLiteral("null"));

    QCoro::connect(m_photo.load(), this, [] { });
}

void CardPrintPreviewController::onClose()
{
    // setIsLoading and setPhotoData look at this flag: a photo that arrives after closing is still
    // stored, but its signals are held back.
    m_closed = true;
}

void CardPrintPreviewController::toPage(void (CardPrintPreviewController::*signal)())
{
    if (!m_closed)
        Q_EMIT(this->*signal)();
}

void CardPrintPreviewController::chooseCard()
{
    if (!CardChoice::maskPatternOf(m_initialCardNumber).isEmpty()) {
        // The list shows the number masked by the server: the visible beginning is what is known.
        qCDebug(lcPrint).noquote() << QStringLiteral("[CardPrint] matching by prefix: \"%1\"")
                                          .arg(m_initialCardNumber.left(m_initialCardNumber.indexOf(QLatin1Char('*'))));
        QStringList described;
        for (const CardPrintItem &card : CardChoice::prefixMatches(m_printData.cards, m_initialCardNumber))
            described << card.cardNumber + QStringLiteral(" (") + orNull(card.createDate) + QLatin1Char(')');
        qCDebug(lcPrint).noquote() << "[CardPrint] prefix matches: " + listText(described);
    }
    ChosenCard chosen = CardChoice::choose(m_printData.cards, m_initialCardNumber, m_initialCardCreateDate);
    if (chosen == m_card)
        return;
    m_card = std::move(chosen);
    Q_EMIT selectedCardChanged();
    m_document.scheduleRefresh();
}

QVariant CardPrintPreviewController::defaultGroupNameValue() const
{
    return optionalValue(m_printData.defaultGroupName(m_settings.previewLanguage()));
}

QVariant CardPrintPreviewController::categoryGroupNameValue() const
{
    return optionalValue(m_printData.categoryGroupName(m_settings.previewLanguage()));
}

QVariant CardPrintPreviewController::membershipGroupNameValue() const
{
    return optionalValue(m_printData.membershipGroupName(m_settings.previewLanguage()));
}

QString CardPrintPreviewController::groupId() const
{
    return m_choices.groupId(m_printData, m_settings.previewLanguage());
}

QString CardPrintPreviewController::powerText() const
{
    // Pads to at least two digits: 7 becomes "07", 12 stays "12" and 120 stays "120".
    return QStringLiteral("%1").arg(m_printData.power, 2, 10, QLatin1Char('0'));
}

bool CardPrintPreviewController::toggleDefaultGroup(bool on)
{
    m_choices.setShowDefaultGroup(on);
    return on;
}

bool CardPrintPreviewController::toggleCategoryGroup(bool on)
{
    m_choices.setShowCategoryGroup(on);
    return on;
}

bool CardPrintPreviewController::toggleMembershipGroup(bool on)
{
    m_choices.setShowMembershipGroup(on);
    return on;
}

bool CardPrintPreviewController::togglePower(bool on)
{
    m_choices.setShowPower(on);
    return on;
}

bool CardPrintPreviewController::toggleBarcode(bool on)
{
    m_choices.setShowBarcode(on);
    return on;
}

QCoro::QmlTask CardPrintPreviewController::printCardAsync(QWindow *window)
{
    return m_output.printCard(window);
}

QCoro::QmlTask CardPrintPreviewController::printPreviewDocumentAsync(QWindow *window)
{
    return m_output.printShownDocument(window);
}

QCoro::QmlTask CardPrintPreviewController::savePdfAsync(QWindow *window)
{
    return m_output.savePdf(window);
}
