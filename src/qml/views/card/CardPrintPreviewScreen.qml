import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// One member's card before it is printed: the card's details, the choices for this print and the
// card exactly as it will print. Everything shown comes from the page's own controller, the card
// language from the print settings, the print permission from the card controller.
// The page lays out its parts, which are files of their own beside it: the title bar
// (PreviewTitleBar), the card's details (PreviewCardDetails) and the choices (PreviewChoices) on
// the reading-start side, and the card as it will print with its actions (PreviewCardPane). The
// loading and photo-failure views, which only stand in for those panes, stay here.
Page {
    id: screen
    objectName: "cardPrintPreviewScreen"
    // Shown in the title bar, and what a screen reader names the page.
    title: "معاينة الكرت"

    required property CardPrintPreviewController controller

    readonly property bool canPrint: CardController.canPrintCard

    header: PreviewTitleBar {
        controller: screen.controller
        canPrint: screen.canPrint
        title: screen.title
    }

    // While the photo is fetched. Made only while needed: a busy indicator that is merely hidden
    // can leave its fade-out running, and a running animation redraws the window without end.
    Loader {
        anchors.centerIn: parent
        active: screen.controller.isLoading

        sourceComponent: ColumnLayout {
            objectName: "loadingView"
            spacing: 16

            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                objectName: "loadingText"
                Layout.alignment: Qt.AlignHCenter
                text: "جاري تحميل بيانات الكرت..."
                font.pixelSize: 16
            }
        }
    }

    // No photo: nothing can be shown or printed; the admin can only go back.
    ColumnLayout {
        objectName: "photoFailedView"
        anchors.centerIn: parent
        visible: screen.controller.photoFailed
        spacing: 12

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "error"
            size: 48
            color: Theme.error
        }
        ErrorLine {
            objectName: "photoFailedText"
            Layout.alignment: Qt.AlignHCenter
            text: "فشل في تحميل الصورة"
            color: Theme.text
            font.pixelSize: 16
        }
    }

    RowLayout {
        objectName: "previewPanes"
        anchors.fill: parent
        visible: !screen.controller.isLoading && screen.controller.hasPhoto
        spacing: 0

        // The options, on the reading-start side.
        ScrollView {
            id: optionsPane
            objectName: "optionsPane"
            Layout.preferredWidth: 400
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                width: optionsPane.availableWidth
                spacing: 16

                Item { Layout.preferredHeight: 0 }

                PreviewCardDetails {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    controller: screen.controller
                }

                PreviewChoices {
                    Layout.fillWidth: true
                    controller: screen.controller
                }

                Item { Layout.preferredHeight: 0 }
            }
        }

        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: Theme.divider
        }

        PreviewCardPane {
            Layout.fillWidth: true
            Layout.fillHeight: true
            controller: screen.controller
            canPrint: screen.canPrint
        }
    }
}
