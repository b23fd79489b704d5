#include "controllers/add_card_controller.h"

#include "controllers/serial_port_controller.h"
#include "core/utils/logging.h"
#include "framework/service_registry.h"
#include "framework/toast_center.h"

namespace {
const QString kErrorTitle = QStringLiteral("خطأ");
}

AddCardController::AddCardController(qint64 memberId, AddAction addAction, SerialPortController *serialController,
                                     ToastCenter &toasts, QObject *parent)
    : Controller(parent)
    , m_memberId(memberId)
    , m_addAction(std::move(addAction))
    , m_serialController(serialController)
    , m_toasts(toasts)
    , m_ports(new SerialPortListModel(serialController, this))
{
    if (m_serialController) {
        connect(m_serialController, &SerialPortController::selectedPortChanged, this,
                &AddCardController::portButtonTextChanged);
        connect(m_serialController, &SerialPortController::cardNumberChanged, this,
                &AddCardController::readTextChanged);
    }
}

AddCardController *AddCardController::open(const AddCardDialogServices &services, qint64 memberId, AddAction addAction)
{
    ServiceRegistry &registry = services.registry;
    // The desk's reader when the home route listens to one; otherwise one of the dialog's own,
    // whose start hook loads the saved port and starts reading it when it is present.
    SerialPortController *serial = registry.find<SerialPortController>();
    if (!serial)
        serial = registry.put<SerialPortController>(std::make_unique<SerialPortController>(services.ports, services.store));
    // A controller left from an earlier dialog would carry another member.
    registry.remove<AddCardController>();
    auto *controller = registry.put<AddCardController>(std::make_unique<AddCardController>(
        memberId, std::move(addAction), serial, services.toasts));
    if (serial->selectedPort() && !serial->isListening())
        serial->startListening();
    return controller;
}

QCoro::Task<bool> AddCardController::addCard(QString typedText)
{
    if (m_isAdding) // a second press before the first has ended
        co_return false;

    // Not the reader's number: the admin may have typed over it, and then the field is what he
    // means (a number read fills the field, so untouched the two are the same).
    const QString number = typedText.trimmed();
    if (number.size() < kMinimumLength) {
        m_toasts.show(kErrorTitle, QStringLiteral("رقم الكرت يجب أن يكون 6 أرقام على الأقل"), ToastCenter::Kind::Info,
                      ToastCenter::Position::Bottom);
        co_return false;
    }

    setIsAdding(true);
    // The dialog may be closed while the action runs, and this controller and the reader's with
    // it; the action still ends, reloads the list and reports.
    QPointer<AddCardController> self(this);
    QPointer<SerialPortController> serial = m_serialController;
    ToastCenter &toasts = m_toasts;
    const AddAction action = m_addAction;
    std::optional<QString> failure;
    if (!action) {
        failure = QStringLiteral("لا يمكن إضافة الكرت الآن");
        qCWarning(lcApp) << "add-card dialog opened without an add action";
    } else {
        failure = co_await action(m_memberId, number);
    }

    if (!failure) {
        if (serial)
            serial->clearCardNumber();
        if (self)
            Q_EMIT self->closeRequested();
        toasts.show(QStringLiteral("نجاح"), QStringLiteral("تم إضافة الكرت بنجاح"), ToastCenter::Kind::Success,
                    ToastCenter::Position::Bottom);
    } else {
        toasts.show(kErrorTitle, failureText(*failure), ToastCenter::Kind::Failure, ToastCenter::Position::Bottom);
    }
    if (self)
        self->setIsAdding(false);
    co_return !failure;
}

QCoro::QmlTask AddCardController::addCardAsync(const QString &typedText)
{
    return addCard(typedText);
}

QString AddCardController::portButtonText() const
{
    const QString port = m_serialController ? m_serialController->selectedPortName() : QString();
    // Left to right in the Arabic window: /dev/ttyUSB0 would otherwise show as dev/ttyUSB0/.
    if (port.isEmpty())
        return QStringLiteral("اختيار قارئ الكروت");
    return QStringLiteral("\u202A") + port + QStringLiteral("\u202C");
}

QString AddCardController::readText() const
{
    const QString number = m_serialController ? m_serialController->cardNumber() : QString();
    return number.isEmpty() ? QString() : QStringLiteral("تم القراءة: ") + number;
}

QString AddCardController::digitsOnly(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits;
}

void AddCardController::numberEdited(const QString &text)
{
    if (m_serialController && m_serialController->cardNumber() != text)
        m_serialController->clearCardNumber();
}

QString AddCardController::failureText(const QString &failure)
{
    QString text = failure;
    text.remove(QStringLiteral("Exception:"));
    return text.trimmed();
}

void AddCardController::setIsAdding(bool value)
{
    if (m_isAdding == value)
        return;
    m_isAdding = value;
    Q_EMIT isAddingChanged();
}
