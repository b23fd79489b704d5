import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The print preview's title bar: back, the page's title, the card language, printing the card of
// the current choices (for admins who may print cards) and the print settings opened on top.
ToolBar {
    id: bar
    objectName: "previewTitleBar"

    required property CardPrintPreviewController controller
    // The admin may print cards: the print button is there.
    required property bool canPrint
    property string title

    Material.background: "white"
    Material.foreground: Theme.text

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 12

        ToolButton {
            id: backButton
            objectName: "backButton"
            icon.source: "qrc:/qt/qml/Tessel/assets/icons/back.svg"
            display: AbstractButton.IconOnly
            // Ready for the keyboard as soon as the page opens.
            focus: true
            text: "رجوع"
            Accessible.name: text
            Accessible.onPressAction: backButton.clicked()
            ToolTip.visible: hovered
            ToolTip.text: text
            onClicked: Navigator.back()
        }

        Label {
            objectName: "previewTitle"
            text: bar.title
            font.pixelSize: 20
            font.bold: true
        }

        CardLanguageSegments {
            objectName: "languageSegments"
            value: PrintSettingsController.previewLanguage
            onChosen: lang => PrintSettingsController.setLanguage(lang)
        }

        Item { Layout.fillWidth: true }

        Button {
            id: printButton
            objectName: "printButton"
            visible: bar.canPrint
            text: "طباعة"
            icon.source: "qrc:/qt/qml/Tessel/assets/icons/print.svg"
            highlighted: true
            Accessible.name: text
            Accessible.onPressAction: printButton.clicked()
            onClicked: bar.controller.printCardAsync(bar.Window.window)
        }

        ToolButton {
            id: settingsButton
            objectName: "settingsButton"
            icon.source: "qrc:/qt/qml/Tessel/assets/icons/settings.svg"
            display: AbstractButton.IconOnly
            text: "إعدادات الطباعة"
            Accessible.name: text
            ToolTip.visible: hovered
            Accessible.onPressAction: settingsButton.clicked()
            ToolTip.text: text
            onClicked: Navigator.push(Routes.printSettings)
        }
    }
}
