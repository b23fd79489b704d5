import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The first screen: user name and password. Both fields are checked only when a login is tried.
Page {
    id: screen
    objectName: "loginScreen"

    readonly property AuthController auth: App.auth
    property bool attempted: false

    function _login() {
        attempted = true
        if (usernameField.text.length === 0 || passwordField.text.length === 0)
            return
        auth.loginAsync(usernameField.text.trim(), passwordField.text).then(function (succeeded) {
            if (succeeded)
                App.navigator.replaceAll("/home")
        })
    }

    Component.onCompleted: usernameField.forceActiveFocus()

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(400, parent.width - 48)
            x: (parent.width - width) / 2
            spacing: 16

            Item { Layout.preferredHeight: Math.max(24, (screen.height - 560) / 2) }

            Image {
                objectName: "logo"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 120
                Layout.preferredHeight: 120
                source: "qrc:/qt/qml/Tessel/assets/icons/logo-xx.png"
                fillMode: Image.PreserveAspectFit
                smooth: true
            }

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Velmora Tessel Admin"
                font.pixelSize: 28
                font.bold: true
            }

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "نظام إدارة وطباعة الكروت"
                color: "#757575"
                font.pixelSize: 16
            }

            Item { Layout.preferredHeight: 8 }

            LabeledField {
                id: usernameField
                objectName: "usernameField"
                Layout.fillWidth: true
                label: "اسم المستخدم"
                iconSource: "qrc:/qt/qml/Tessel/assets/icons/person.svg"
                errorText: screen.attempted && text.length === 0 ? "مطلوب" : ""
                KeyNavigation.tab: passwordField.input
            }

            LabeledField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                label: "كلمة المرور"
                iconSource: "qrc:/qt/qml/Tessel/assets/icons/lock.svg"
                echoMode: TextInput.Password
                errorText: screen.attempted && text.length === 0 ? "مطلوب" : ""
                onAccepted: screen._login()
            }

            Label {
                objectName: "loginError"
                Layout.fillWidth: true
                visible: screen.auth.error.length > 0
                text: screen.auth.error
                color: "#D32F2F"
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }

            Button {
                id: loginButton
                objectName: "loginButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                enabled: !screen.auth.isLoading
                highlighted: true
                text: screen.auth.isLoading ? "" : "تسجيل الدخول"
                onClicked: screen._login()

                BusyIndicator {
                    objectName: "loginProgress"
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    running: screen.auth.isLoading
                    visible: running
                }
            }
        }
    }
}
