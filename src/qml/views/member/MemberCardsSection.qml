pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The member's cards: a title row with the add button, then one of four states: loading, the
// failure message, "لا توجد كروت مسجلة", or the cards separated by dividers.
Pane {
    id: section

    required property MemberDetailController detail

    signal addRequested()
    signal printRequested(var cardId)
    signal actionRequested(int action, var cardId, string cardNumber)

    padding: 0
    Accessible.role: Accessible.Grouping
    Accessible.name: "الكروت"

    background: Rectangle {
        radius: 12
        color: "white"
        border.width: 1
        border.color: Theme.divider
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            Label {
                Layout.fillWidth: true
                text: "الكروت"
                font.pixelSize: 17
                font.bold: true
                horizontalAlignment: Text.AlignLeft
            }
            Button {
                id: addButton
                objectName: "cardsAddButton"
                visible: CardController.canAddCard
                flat: true
                text: "إضافة كرت"
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/add.svg"
                Accessible.name: text
                Accessible.onPressAction: addButton.clicked()
                onClicked: section.addRequested()
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Theme.divider }

        BusyIndicator {
            objectName: "cardsBusy"
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 24
            visible: section.detail.cardsState === MemberDetailController.Loading
            running: visible
            Accessible.name: "جارٍ تحميل الكروت"
        }

        ColumnLayout {
            objectName: "cardsError"
            Layout.fillWidth: true
            Layout.margins: 24
            visible: section.detail.cardsState === MemberDetailController.Failed
            spacing: 8
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "error"
                size: 48
                color: Theme.error
            }
            ErrorLine {
                objectName: "cardsErrorText"
                Layout.fillWidth: true
                text: CardController.error
                font.pixelSize: 15
                horizontalAlignment: Text.AlignHCenter
            }
        }

        Label {
            objectName: "cardsEmpty"
            Layout.fillWidth: true
            Layout.margins: 24
            visible: section.detail.cardsState === MemberDetailController.Empty
            text: "لا توجد كروت مسجلة"
            color: Theme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        ColumnLayout {
            objectName: "cardsList"
            Layout.fillWidth: true
            visible: section.detail.cardsState === MemberDetailController.Listed
            spacing: 0
            Accessible.role: Accessible.List
            Accessible.name: "الكروت"

            Repeater {
                model: CardController.cards

                delegate: CardItem {
                    Layout.fillWidth: true
                    onPrintRequested: section.printRequested(cardId)
                    onDisableRequested: section.actionRequested(MemberDetailController.Disable, cardId, cardNumber)
                    onReactivateRequested: section.actionRequested(MemberDetailController.Reactivate, cardId, cardNumber)
                    onDeleteRequested: section.actionRequested(MemberDetailController.Delete, cardId, cardNumber)
                }
            }
        }
    }
}
