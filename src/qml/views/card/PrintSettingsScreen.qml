import QtQuick
import QtQuick.Controls
import Tessel.Core

Page {
    id: screen
    objectName: "printSettingsScreen"

    header: ToolBar {
        ToolButton {
            id: back
            objectName: "backButton"
            icon.source: "qrc:/qt/qml/Tessel/assets/icons/back.svg"
            text: "رجوع"
            Accessible.onPressAction: back.clicked()
            onClicked: Navigator.back()
        }
    }
}
