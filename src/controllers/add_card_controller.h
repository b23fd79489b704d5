#pragma once

#include "controllers/serial_port_controller.h"
#include "controllers/serial_port_list_model.h"
#include "framework/controller.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class ServiceRegistry;
class SerialPortHelper;
class SettingsStore;
class ToastCenter;

// What opening the add-card dialog works with besides the member and the add action: the registry
// the dialog's controllers go into (in a scope of the dialog's own), the window's toasts, and what
// a card reader's controller is made of when none is registered.
struct AddCardDialogServices
{
    ServiceRegistry &registry;
    ToastCenter &toasts;
    SerialPortHelper &ports;
    SettingsStore &store;
};

// The add-card dialog's controller: checks the number, runs the add action the member detail
// screen gave the dialog, and reports the outcome in toasts at the bottom of the window.
class AddCardController : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made when the add-card dialog opens")
    /// The member the card is added to.
    Q_PROPERTY(qint64 memberId READ memberId CONSTANT)
    /// The add action is running (both dialog buttons are disabled).
    Q_PROPERTY(bool isAdding READ isAdding NOTIFY isAddingChanged)
    /// The card reader the dialog shows; null when none was registered.
    Q_PROPERTY(SerialPortController *serialController READ serialController CONSTANT)
    /// Label of the port button: the chosen port's name (kept left to right), or "اختيار قارئ الكروت".
    Q_PROPERTY(QString portButtonText READ portButtonText NOTIFY portButtonTextChanged)
    /// "تم القراءة: " and the number the reader read; empty (no indicator) while none was read.
    Q_PROPERTY(QString readText READ readText NOTIFY readTextChanged)
    /// The port selector's rows.
    Q_PROPERTY(SerialPortListModel *ports READ ports CONSTANT)

public:
    // Adds the card to the member and reloads his card list. Completes with nullopt when the
    // card was added, otherwise with the text that says why not.
    using AddAction = std::function<QCoro::Task<std::optional<QString>>(qint64 memberId, QString cardNumber)>;

    static constexpr int kMinimumLength = 6;

    // Reads through `serialController` when there is one; the outcome is told in `toasts`.
    AddCardController(qint64 memberId, AddAction addAction, SerialPortController *serialController,
                      ToastCenter &toasts, QObject *parent = nullptr);

    // What opening the dialog does, in order: registers a card reader controller unless one is
    // registered (it then reselects the saved port), registers a new AddCardController and starts
    // the reader when a port is chosen but not being read. Call it inside the dialog's registry
    // scope, so that closing the dialog removes both again (which stops the reader and closes the
    // port).
    static AddCardController *open(const AddCardDialogServices &services, qint64 memberId, AddAction addAction);

    [[nodiscard]] qint64 memberId() const { return m_memberId; }
    [[nodiscard]] bool isAdding() const { return m_isAdding; }
    [[nodiscard]] SerialPortController *serialController() const { return m_serialController; }
    [[nodiscard]] QString portButtonText() const;
    [[nodiscard]] QString readText() const;
    [[nodiscard]] SerialPortListModel *ports() const { return m_ports; }

    // The card number field keeps digits only: every other character typed or pasted is dropped.
    Q_INVOKABLE static QString digitsOnly(const QString &text);
    // The admin changed the field to `text`: unless it still shows the number read, that number
    // and its indicator go. A card presented afterwards fills the field again.
    Q_INVOKABLE void numberEdited(const QString &text);

    // Validates and adds the number in the field, trimmed: what the admin sees is what is
    // registered, whether the reader put it there or he typed it. True when the card was added.
    // Never fails outward.
    QCoro::Task<bool> addCard(QString typedText);
    Q_INVOKABLE QCoro::QmlTask addCardAsync(const QString &typedText);

    // The failure's text as the toast shows it: every "Exception:" taken out.
    [[nodiscard]] static QString failureText(const QString &failure);

Q_SIGNALS:
    void isAddingChanged();
    void portButtonTextChanged();
    void readTextChanged();
    // The card was added: the dialog closes.
    void closeRequested();

private:
    void setIsAdding(bool value);

    qint64 m_memberId;
    AddAction m_addAction;
    QPointer<SerialPortController> m_serialController;
    ToastCenter &m_toasts;
    SerialPortListModel *m_ports = nullptr;
    bool m_isAdding = false;
};
