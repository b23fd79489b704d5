pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The home screen's middle column: the search row and the results of MemberSearchController.
// Keyboard: Enter searches; Down (or Tab past the clear and search buttons) moves into the list,
// where Up and Down move between the rows, Enter opens the member and Escape goes back to the field.
FocusScope {
    id: pane

    required property MemberSearchController search
    // The print list, for an admin who may print cards; null hides its controls.
    property PrintListController printList
    // The desk's card reader and its ports; null when no reader port has been chosen yet.
    property SerialPortController reader
    property SerialPortListModel readerPorts
    // Space at the bottom that the status bar (and the update badge) cover.
    property real bottomInset

    // A card presented at the reader: its number goes into the field and is searched, as if typed
    // and Enter pressed; the one member who holds it opens.
    function presentCard(number) {
        field.text = number
        pane.search.submitCardSearch(number)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8

            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                focus: true
                selectByMouse: true
                placeholderText: "بحث..."
                Accessible.name: placeholderText
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                // Mirrored to the right: the cursor of the empty field starts where Arabic does.
                horizontalAlignment: TextInput.AlignLeft
                // Room for the search icon at the start (right) and the clear button at the end
                // (left); paddings are not mirrored.
                leftPadding: 36
                rightPadding: 40
                onAccepted: pane.search.submitSearch(text)
                // From the field straight to the results, as in any search box with a list below.
                Keys.onDownPressed: event => {
                    if (!list.visible || list.count === 0) {
                        event.accepted = false
                        return
                    }
                    if (list.currentIndex < 0)
                        list.currentIndex = 0
                    list.forceActiveFocus()
                    list.currentItem.forceActiveFocus()
                }

                background: Rectangle {
                    radius: 6
                    color: "white"
                    border.width: field.activeFocus ? 2 : 1
                    border.color: field.activeFocus ? Theme.primary : Theme.fieldBorder
                }

                Icon {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 20
                }

                ToolButton {
                    id: clear
                    objectName: "searchClearButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    padding: 6
                    icon.source: "qrc:/qt/qml/Tessel/assets/icons/clear.svg"
                    icon.color: Theme.secondaryText
                    icon.width: 18
                    icon.height: 18
                    Accessible.name: "مسح البحث"
                    Accessible.onPressAction: clear.clicked()
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.delay: 400
                    ToolTip.text: Accessible.name
                    onClicked: {
                        field.clear()
                        pane.search.submitSearch("")
                        field.forceActiveFocus()
                    }
                }
            }

            RoundButton {
                id: searchButton
                objectName: "searchButton"
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 8
                highlighted: true
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/search.svg"
                icon.color: "white"
                Accessible.name: "بحث"
                Accessible.onPressAction: searchButton.clicked()
                ToolTip.visible: hovered || visualFocus
                ToolTip.delay: 400
                ToolTip.text: Accessible.name
                onClicked: pane.search.submitSearch(field.text)
            }
        }

        // The desk's reader: listening, its error, or no port; pressing it chooses the port.
        Button {
            id: readerIndicator
            objectName: "readerIndicator"

            readonly property bool failing: pane.reader !== null && pane.reader.error.length > 0
            readonly property bool ready: pane.reader !== null && pane.reader.isListening && !failing

            visible: pane.reader !== null
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: -4
            flat: true
            padding: 6
            focusPolicy: Qt.StrongFocus
            text: !pane.reader ? "" : failing ? pane.reader.error : pane.reader.isListening ? "القارئ جاهز" : "اختيار قارئ الكروت"
            font.pixelSize: 12
            font.capitalization: Font.MixedCase
            Accessible.name: text
            Accessible.description: "اختيار منفذ قارئ الكروت"
            Accessible.onPressAction: readerIndicator.clicked()
            ToolTip.visible: hovered || visualFocus
            ToolTip.delay: 400
            ToolTip.text: Accessible.description
            onClicked: portSelector.show()

            contentItem: RowLayout {
                spacing: 6
                Rectangle {
                    objectName: "readerIndicatorDot"
                    implicitWidth: 10
                    implicitHeight: 10
                    radius: 5
                    color: readerIndicator.failing ? Theme.red : readerIndicator.ready ? Theme.green : Theme.hint
                }
                Icon {
                    name: "usb"
                    size: 16
                    color: readerIndicator.failing ? Theme.red : Theme.secondaryText
                }
                Label {
                    objectName: "readerIndicatorText"
                    Layout.fillWidth: true
                    text: readerIndicator.text
                    font: readerIndicator.font
                    color: readerIndicator.failing ? Theme.red : readerIndicator.ready ? Theme.green : Theme.secondaryText
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                }
            }
        }

        // Every shown result into the print list at once.
        Button {
            id: addAllButton
            objectName: "addAllToPrintListButton"
            visible: pane.printList !== null && list.visible && list.count > 0
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: -4
            flat: true
            padding: 6
            focusPolicy: Qt.StrongFocus
            text: "إضافة الكل إلى قائمة الطباعة"
            icon.source: "qrc:/qt/qml/Tessel/assets/icons/print.svg"
            icon.width: 18
            icon.height: 18
            font.pixelSize: 12
            font.capitalization: Font.MixedCase
            Accessible.name: text
            Accessible.onPressAction: addAllButton.clicked()
            onClicked: pane.printList.addAllFrom(pane.search.results)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "searchBusy"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -pane.bottomInset / 2
                running: pane.search.resultView === MemberSearchController.Loading
                visible: running
                Accessible.name: "جارٍ البحث"
            }

            ColumnLayout {
                objectName: "searchError"
                visible: pane.search.resultView === MemberSearchController.Error
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -pane.bottomInset / 2
                width: parent.width - 48
                spacing: 8

                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "error"
                    size: 56
                    color: Theme.error
                }
                ErrorLine {
                    objectName: "searchErrorText"
                    Layout.fillWidth: true
                    text: pane.search.error
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            Label {
                objectName: "searchEmpty"
                visible: pane.search.resultView === MemberSearchController.Empty
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -pane.bottomInset / 2
                text: "لا توجد نتائج"
                color: Theme.secondaryText
                font.pixelSize: 15
            }

            ListView {
                id: list
                objectName: "memberList"
                anchors.fill: parent
                visible: pane.search.resultView === MemberSearchController.List
                clip: true
                model: pane.search.results
                bottomMargin: pane.bottomInset
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: true
                // New results start with the keyboard on their first row.
                onCountChanged: {
                    if (list.count > 0 && list.currentIndex < 0)
                        list.currentIndex = 0
                }
                // ... also when a new search brings as many rows as the last one or more, which would
                // otherwise keep the last one's place: Down from the field lands on the first.
                Connections {
                    target: pane.search.results
                    function onModelReset() {
                        list.currentIndex = list.count > 0 ? 0 : -1
                    }
                }
                // Up and Down move the current row; the keyboard focus goes with it.
                onCurrentItemChanged: {
                    if (list.activeFocus && list.currentItem)
                        list.currentItem.forceActiveFocus()
                }
                Accessible.role: Accessible.List
                Accessible.name: "نتائج البحث"
                // Back to the field to change the search; the rows keep their place.
                Keys.onEscapePressed: field.forceActiveFocus()
                ScrollBar.vertical: ScrollBar { }

                delegate: MemberRow {
                    id: row
                    objectName: "memberRow" + row.index
                    width: ListView.view.width
                    // The list is one stop of the Tab chain: its current row.
                    activeFocusOnTab: row.index === row.ListView.view.currentIndex
                    showPrintListControl: pane.printList !== null
                    onPrintListToggled: pane.printList.toggleAt(pane.search.results, row.index)
                    onClicked: {
                        list.currentIndex = row.index
                        pane.search.selectMemberAt(row.index)
                    }
                }
            }
        }
    }

    ReaderPortSelector {
        id: portSelector
        objectName: "deskPortSelectorDialog"
        reader: pane.reader
        ports: pane.readerPorts
        // Back to the search, chosen or not.
        onClosed: field.forceActiveFocus()
    }
}
