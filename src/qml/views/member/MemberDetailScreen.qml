pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The selected member in the home screen's detail area: his name with the add-card button, his
// photo and data, the warnings about his record, and his cards with the actions the admin may
// take. The home screen makes a new one for every other member; all state and every operation
// is the detail controller's and the card controller's.
FocusScope {
    id: screen
    objectName: "memberDetailScreen"

    required property MemberDetailController detail
    // Space at the bottom that the status bar covers.
    property real bottomInset

    // Made for every opening with its own controller (and the card reader's), which go with it:
    // that stops the reader and closes its port.
    function showAddCardDialog() {
        const controller = screen.detail.openAddCardDialog()
        if (!controller)
            return
        addCardDialog.createObject(screen, { controller: controller })
    }

    // Made for every opening, so nothing of an earlier pick stays.
    function showPhotoDialog() {
        photoPickerDialog.createObject(screen)
    }

    function confirmCardAction(action, cardId, cardNumber) {
        const prompt = screen.detail.prompt(action, cardNumber)
        confirmDialog.action = action
        confirmDialog.cardId = cardId
        confirmDialog.title = prompt.title
        confirmDialog.message = prompt.message
        confirmDialog.confirmText = prompt.confirmText
        confirmDialog.confirmColor = prompt.color
        confirmDialog.open()
    }

    // The very first load: no card known yet, only a progress indicator.
    BusyIndicator {
        objectName: "memberDetailBusy"
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -screen.bottomInset / 2
        visible: screen.detail.isInitialLoading
        running: visible
        Accessible.name: "جارٍ التحميل"
    }

    ScrollView {
        id: scroll
        objectName: "memberDetailScroll"
        anchors.fill: parent
        anchors.bottomMargin: screen.bottomInset
        visible: !screen.detail.isInitialLoading
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 16

            Item { Layout.preferredHeight: 8 }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 8

                Label {
                    objectName: "selectedMemberName"
                    Layout.fillWidth: true
                    text: screen.detail.fullName
                    font.pixelSize: 24
                    font.bold: true
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                RoundButton {
                    id: headerAddCard
                    objectName: "headerAddCardButton"
                    visible: CardController.canAddCard
                    flat: true
                    icon.source: "qrc:/qt/qml/Tessel/assets/icons/add_card.svg"
                    icon.color: Theme.primary
                    Accessible.name: "إضافة كرت"
                    Accessible.onPressAction: headerAddCard.clicked()
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.delay: 400
                    ToolTip.text: Accessible.name
                    onClicked: screen.showAddCardDialog()
                }
            }

            MemberInfoCard {
                id: infoCard
                objectName: "memberInfoCard"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                detail: screen.detail
                onEditPhotoRequested: screen.showPhotoDialog()
            }

            DataQualityWarning {
                objectName: "dataQualityWarning"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: screen.detail.warningCount > 0
                detail: screen.detail
            }

            MemberCardsSection {
                objectName: "cardsSection"
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                detail: screen.detail
                onAddRequested: screen.showAddCardDialog()
                onPrintRequested: cardId => screen.detail.openPrintPreviewAsync(cardId)
                onActionRequested: (action, cardId, cardNumber) => screen.confirmCardAction(action, cardId, cardNumber)
            }

            Item { Layout.preferredHeight: 16 }
        }
    }

    ConfirmDialog {
        id: confirmDialog
        objectName: "cardActionDialog"

        property int action
        property var cardId

        onConfirmed: screen.detail.runCardActionAsync(action, cardId)
    }

    PrintProgressDialog {
        visible: screen.detail.isFetchingPrintData
    }

    // The dialog goes first, once it has finished closing, and its controllers (and the card
    // reader's port) only with it: nothing of the dialog is left to read a controller that is gone.
    Component {
        id: addCardDialog
        AddCardDialog {
            id: adding
            Component.onCompleted: adding.open()
            Component.onDestruction: screen.detail.closeAddCardDialogOf(adding.controller)
            onClosed: adding.destroy()
        }
    }

    Component {
        id: photoPickerDialog
        PhotoPickerDialog {
            id: picker
            Component.onCompleted: picker.open()
            onCropped: bytes => screen.detail.uploadPhotoAsync(bytes).then(taken => picker.handOverFinished(taken))
            onFinished: picker.destroy()
        }
    }
}
