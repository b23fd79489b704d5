#include "controllers/serial_port_controller.h"

#include "core/storage/settings_store.h"
#include "core/utils/logging.h"
#include "reader/card_number.h"
#include "reader/serial_port_helper.h"

#include <QCoroSignal>

namespace {
const QString kNoReaderChosen = QStringLiteral("لم يتم اختيار قارئ كروت");

QString portNotAvailable(const QString &name)
{
    return QStringLiteral("المنفذ ") + name + QStringLiteral(" غير متاح");
}

QString startFailed(const QString &failure)
{
    return QStringLiteral("فشل في بدء القراءة: ") + failure;
}
} // namespace

SerialPortController::SerialPortController(SerialPortHelper &helper, SettingsStore &store, QObject *parent)
    : Controller(parent)
    , m_helper(helper)
    , m_store(store)
{
}

SerialPortController::~SerialPortController()
{
    // Normally onClose has done this; a reader must never outlive the controller it reports to.
    stopListening();
}

void SerialPortController::onInit()
{
    init();
}

QCoro::Task<void> SerialPortController::init()
{
    QPointer<SerialPortController> self(this);
    _loadSavedPort();
    refreshPorts();
    co_await _autoSelectSavedPort();
    if (self)
        Q_EMIT initFinished();
}

void SerialPortController::onClose()
{
    stopListening();
    m_helper.safeClose(m_selectedPort);
}

QString SerialPortController::selectedPortName() const
{
    return m_selectedPort ? m_selectedPort->name() : QString();
}

void SerialPortController::refreshPorts()
{
    setAvailablePorts(m_helper.listPorts());
}

QCoro::Task<bool> SerialPortController::selectPort(QString name)
{
    if (!m_availablePorts.contains(name)) {
        setError(portNotAvailable(name));
        setSelectedPort(nullptr);
        co_return false;
    }
    stopListening();
    m_helper.safeClose(m_selectedPort);

    std::shared_ptr<SerialPort> port = SerialPort::byName(name);
    if (!port) { // listed a moment ago, gone now
        setError(portNotAvailable(name));
        setSelectedPort(nullptr);
        co_return false;
    }
    setSelectedPort(std::move(port));
    _savePort(name);
    setError(QString());
    startListening(); // not waited for: the start reports through `error` and `isListening`
    co_return true;
}

QCoro::Task<void> SerialPortController::startListening()
{
    if (!m_selectedPort) {
        setError(kNoReaderChosen);
        co_return;
    }
    if (m_isListening || m_starting)
        co_return;
    // A reading that ended with an error still holds its reader; let go of it before reopening.
    if (m_subscription) {
        m_subscription->cancel();
        m_subscription = nullptr;
    }

    const std::shared_ptr<SerialPort> port = m_selectedPort;
    const quint64 generation = ++m_listenGeneration;
    if (m_helper.isPortBusy(port->name())) {
        // An earlier reader of this port may still be inside its wait, holding the port open.
        // Wait for it without blocking the window; then only reopen if nothing came in between.
        m_starting = true;
        QPointer<SerialPortController> self(this);
        SerialPortHelper *helper = &m_helper;
        while (helper->isPortBusy(port->name())) {
            co_await qCoro(helper, &SerialPortHelper::portReleased);
            if (!self)
                co_return;
        }
        if (generation != m_listenGeneration)
            co_return; // stopped, or another start took over
        m_starting = false;
    }

    try {
        SerialPortReader *reader = m_helper.readData(port);
        connect(reader, &SerialPortReader::textReceived, this, &SerialPortController::onText);
        connect(reader, &SerialPortReader::decodingFailed, this, &SerialPortController::onUndecodable);
        connect(reader, &SerialPortReader::errorOccurred, this, &SerialPortController::onReadError);
        m_subscription = reader;
        setError(QString());
        setIsListening(true);
        qCInfo(lcSerial) << "reading card numbers from" << port->name();
    } catch (const SerialPortException &exception) {
        setError(startFailed(exception.toString()));
    } catch (const SerialPortError &error) {
        setError(startFailed(error.toString()));
    }
}

void SerialPortController::stopListening()
{
    ++m_listenGeneration;
    m_starting = false;
    if (m_subscription)
        m_subscription->cancel();
    m_subscription = nullptr;
    setIsListening(false);
}

void SerialPortController::clearCardNumber()
{
    setCardNumber(QString());
}

QCoro::QmlTask SerialPortController::selectPortAsync(const QString &name)
{
    return selectPort(name);
}

QCoro::QmlTask SerialPortController::startListeningAsync()
{
    return startListening();
}

QVariantMap SerialPortController::getPortInfo(const QString &name) const
{
    return SerialPortHelper::toVariantMap(m_helper.getPortInfo(name));
}

void SerialPortController::_loadSavedPort()
{
    m_savedPortName = m_store.text(QString::fromLatin1(kSettingsKey));
}

void SerialPortController::_savePort(const QString &name)
{
    m_store.setText(QString::fromLatin1(kSettingsKey), name);
    m_savedPortName = name;
}

QCoro::Task<void> SerialPortController::_autoSelectSavedPort()
{
    // An unplugged reader is simply not chosen, without a message.
    if (!m_savedPortName || m_selectedPort || !m_availablePorts.contains(*m_savedPortName))
        co_return;
    QPointer<SerialPortController> self(this);
    co_await selectPort(*m_savedPortName);
    if (self && m_selectedPort)
        startListening();
}

void SerialPortController::onText(const QString &message)
{
    const QString number = extractCardNumber(message);
    if (number.size() < kMinimumCardDigits)
        return;
    setCardNumber(number);
    // Every card presented, the same one again too: the home screen searches for each.
    Q_EMIT cardRead(number);
}

void SerialPortController::onUndecodable(const QString &message)
{
    // That message is lost, but the reader is still read: the next card presented counts.
    setError(QStringLiteral("خطأ في القراءة: ") + message);
}

void SerialPortController::onReadError(const QString &message)
{
    setError(QStringLiteral("خطأ في القراءة: ") + message);
    setIsListening(false);
}

void SerialPortController::setAvailablePorts(const QStringList &value)
{
    if (m_availablePorts == value)
        return;
    m_availablePorts = value;
    Q_EMIT availablePortsChanged();
}

void SerialPortController::setSelectedPort(std::shared_ptr<SerialPort> port)
{
    if (m_selectedPort == port)
        return;
    m_selectedPort = std::move(port);
    Q_EMIT selectedPortChanged();
}

void SerialPortController::setCardNumber(const QString &value)
{
    if (m_cardNumber == value)
        return;
    m_cardNumber = value;
    Q_EMIT cardNumberChanged();
}

void SerialPortController::setIsListening(bool value)
{
    if (m_isListening == value)
        return;
    m_isListening = value;
    Q_EMIT isListeningChanged();
}

void SerialPortController::setError(const QString &value)
{
    if (m_error == value)
        return;
    m_error = value;
    Q_EMIT errorChanged();
}
