import QtQuick
import QtQuick.Controls
import Tessel.Core

Page {
    id: screen
    objectName: "printSettingsScreen"

    header: ToolBar {
        ToolButton {
            objectName: "backButton"
            icon.name: "go-previous"
            text: "رجوع"
            onClicked: App.navigator.back()
        }
    }
}
