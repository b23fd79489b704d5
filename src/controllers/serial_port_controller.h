#pragma once

#include "framework/controller.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class SerialPort;
class SerialPortHelper;
class SerialPortReader;
class SettingsStore;

// Connects the serial card reader to the add-card dialog: the ports present, which one is the
// reader, whether it is being read, the last card number and the last reader error. Remembers the
// chosen port across runs so that the reader is found and started again without asking.
class SerialPortController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home screen or the add-card dialog")
    /// The serial ports present at the last refresh, in the library's order.
    Q_PROPERTY(QStringList availablePorts READ availablePorts NOTIFY availablePortsChanged)
    /// Name of the port chosen as card reader; empty when none is chosen.
    Q_PROPERTY(QString selectedPort READ selectedPortName NOTIFY selectedPortChanged)
    /// The last card number read; empty when none or after clearing.
    Q_PROPERTY(QString cardNumber READ cardNumber NOTIFY cardNumberChanged)
    /// The chosen port is being read.
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    /// The last reader message to show; empty when there is none.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static constexpr auto kSettingsKey = "card_reader_port";

    // Reads through `helper`; the chosen port is kept in `store`.
    SerialPortController(SerialPortHelper &helper, SettingsStore &store, QObject *parent = nullptr);
    ~SerialPortController() override;

    // Loads the saved port, lists the ports and starts reading the saved port when it is present.
    void onInit() override;
    // Stops the reading and closes the port.
    void onClose() override;

    [[nodiscard]] QStringList availablePorts() const { return m_availablePorts; }
    [[nodiscard]] const std::shared_ptr<SerialPort> &selectedPort() const { return m_selectedPort; }
    [[nodiscard]] QString selectedPortName() const;
    [[nodiscard]] QString cardNumber() const { return m_cardNumber; }
    [[nodiscard]] bool isListening() const { return m_isListening; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] const std::optional<QString> &savedPortName() const { return m_savedPortName; }

    Q_INVOKABLE void refreshPorts();
    // Makes the named port the card reader and starts reading it (without waiting for the start).
    // False when the port is not among the listed ones.
    QCoro::Task<bool> selectPort(QString name);
    // Starts reading the chosen port; does nothing while it is being read. Waits, without
    // blocking, until an earlier reader of the same port has let go of it.
    QCoro::Task<void> startListening();
    // Stops reading; the port stays open.
    Q_INVOKABLE void stopListening();
    Q_INVOKABLE void clearCardNumber();

    // For the screens: the operations above as tasks QML can wait on with .then().
    Q_INVOKABLE QCoro::QmlTask selectPortAsync(const QString &name);
    Q_INVOKABLE QCoro::QmlTask startListeningAsync();
    // The port selector's description of a port ("name", "description", "productName", ...).
    Q_INVOKABLE QVariantMap getPortInfo(const QString &name) const;

Q_SIGNALS:
    void availablePortsChanged();
    void selectedPortChanged();
    void cardNumberChanged();
    void isListeningChanged();
    void errorChanged();
    // A card was presented: its number, also when it is the one read last (cardNumber then does
    // not change).
    void cardRead(const QString &number);
    // The start-up steps have ended (tests wait for it).
    void initFinished();

private:
    void _loadSavedPort();
    void _savePort(const QString &name);
    QCoro::Task<void> _autoSelectSavedPort();

    QCoro::Task<void> init();
    void setAvailablePorts(const QStringList &value);
    void setSelectedPort(std::shared_ptr<SerialPort> port);
    void setCardNumber(const QString &value);
    void setIsListening(bool value);
    void setError(const QString &value);
    // One whole message of the reader.
    void onText(const QString &message);
    void onUndecodable(const QString &message);
    // The reading has ended.
    void onReadError(const QString &message);

    SerialPortHelper &m_helper;
    SettingsStore &m_store;
    QStringList m_availablePorts;
    std::shared_ptr<SerialPort> m_selectedPort;
    QString m_cardNumber;
    bool m_isListening = false;
    QString m_error;
    std::optional<QString> m_savedPortName;
    QPointer<SerialPortReader> m_subscription;
    // Counts starts and stops, so that a start still waiting for its port gives up once a stop
    // or a newer start has come after it.
    quint64 m_listenGeneration = 0;
    bool m_starting = false;
};
