import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The first screen: user name and password. Both fields are checked only when a login is tried,
// not while typing; a successful login opens the home screen (AuthController changes the route).
Page {
    id: screen
    objectName: "loginScreen"
    // A page has no visible title bar here; its title is what a screen reader names the page.
    title: "تسجيل الدخول"

    // The messages are set when a login is tried and stay as they are while the admin types.
    function login() {
        usernameField.errorText = usernameField.text.length === 0 ? "مطلوب" : ""
        passwordField.errorText = passwordField.text.length === 0 ? "مطلوب" : ""
        if (usernameField.errorText.length > 0 || passwordField.errorText.length > 0)
            return
        AuthController.loginAsync(usernameField.text.trim(), passwordField.text)
    }

    Component.onCompleted: usernameField.input.forceActiveFocus()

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
                source: "image://picture/logo-xx"
                sourceSize.width: 120
                sourceSize.height: 120
                fillMode: Image.PreserveAspectFit
                smooth: true
                Accessible.role: Accessible.Graphic
                Accessible.name: Theme.appName
            }

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: Theme.appName
                font.pixelSize: 28
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "نظام إدارة وطباعة الكروت"
                color: Theme.secondaryText
                font.pixelSize: 16
            }

            Item { Layout.preferredHeight: 8 }

            LabeledField {
                id: usernameField
                objectName: "usernameField"
                Layout.fillWidth: true
                label: "اسم المستخدم"
                iconName: "person"
            }

            LabeledField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                label: "كلمة المرور"
                iconName: "lock"
                echoMode: TextInput.Password
                onAccepted: screen.login()
            }

            ErrorLine {
                objectName: "loginError"
                Layout.fillWidth: true
                visible: AuthController.error.length > 0
                text: AuthController.error
                horizontalAlignment: Text.AlignHCenter
            }

            Button {
                id: loginButton
                objectName: "loginButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                enabled: !AuthController.isLoading
                highlighted: true
                text: AuthController.isLoading ? "" : Accessible.name
                Accessible.name: "تسجيل الدخول"
                Accessible.onPressAction: loginButton.clicked()
                onClicked: screen.login()

                BusyIndicator {
                    objectName: "loginProgress"
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    running: AuthController.isLoading
                    visible: running
                }
            }
        }
    }
}
