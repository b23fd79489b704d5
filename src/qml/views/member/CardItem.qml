import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// One of the member's cards: its icon, number, status line (with the "مجمد" badge when frozen),
// creation date, and the actions the admin may take on it. Everything comes worked out from the
// card list model; the item only shows it and reports which action was chosen.
ItemDelegate {
    id: item

    required property int index
    required property var cardId
    required property string cardNumber
    required property bool frozen
    required property string statusText
    required property color statusColor
    required property string leadingIcon
    required property color leadingColor
    required property string createDateText
    required property bool canPrint
    required property bool canDisable
    required property bool canReactivate
    required property bool canDelete

    signal printRequested()
    signal disableRequested()
    signal reactivateRequested()
    signal deleteRequested()

    objectName: "cardItem" + index
    hoverEnabled: false
    focusPolicy: Qt.NoFocus
    topPadding: 10
    bottomPadding: 10
    leftPadding: 16
    rightPadding: 8
    Accessible.role: Accessible.ListItem
    Accessible.name: cardNumber + "، " + statusText + (frozen ? "، مجمد" : "")

    // Items are separated by dividers: each but the first draws one above itself.
    background: Item {
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 1
            visible: item.index > 0
            color: Theme.divider
        }
    }

    contentItem: RowLayout {
        spacing: 16

        Icon {
            objectName: "cardLeadingIcon"
            name: item.leadingIcon
            color: item.leadingColor
            size: 28
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "cardNumberText"
                Layout.fillWidth: true
                text: item.cardNumber
                font.pixelSize: 16
                font.bold: true
                horizontalAlignment: Text.AlignLeft
            }
            RowLayout {
                spacing: 8
                Label {
                    objectName: "cardStatusText"
                    text: item.statusText
                    color: item.statusColor
                    font.pixelSize: 13
                }
                Label {
                    objectName: "cardFrozenBadge"
                    visible: item.frozen
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 2
                    bottomPadding: 2
                    text: "مجمد"
                    color: Theme.orange
                    font.bold: true
                    font.pixelSize: 11
                    background: Rectangle {
                        radius: 4
                        color: Qt.rgba(Theme.orange.r, Theme.orange.g, Theme.orange.b, 0.12)
                        border.width: 1
                        border.color: Theme.orange
                    }
                }
            }
            Label {
                objectName: "cardCreateDate"
                visible: item.createDateText.length > 0
                text: item.createDateText
                color: Theme.secondaryText
                font.pixelSize: 12
            }
        }

        CardActionButton {
            objectName: "cardPrint"
            visible: item.canPrint
            iconName: "print"
            iconColor: Theme.primary
            label: "طباعة هذا الكرت"
            onClicked: item.printRequested()
        }
        CardActionButton {
            objectName: "cardDisable"
            visible: item.canDisable
            iconName: "block"
            iconColor: Theme.orange
            label: "تعطيل"
            onClicked: item.disableRequested()
        }
        CardActionButton {
            objectName: "cardReactivate"
            visible: item.canReactivate
            iconName: "check_circle"
            iconColor: Theme.green
            label: "إعادة تفعيل"
            onClicked: item.reactivateRequested()
        }
        CardActionButton {
            objectName: "cardDelete"
            visible: item.canDelete
            iconName: "delete"
            iconColor: Theme.red
            label: "حذف"
            onClicked: item.deleteRequested()
        }
    }
}
