import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessel.Core
import Tessel

// The home screen's middle column: the search row and the results of MemberSearchController.
FocusScope {
    id: pane

    property MemberSearchController search
    // Space at the bottom that the status bar (and the update badge) cover.
    property real bottomInset: 0

    function runSearch() {
        if (pane.search)
            pane.search.searchAsync(field.text.trim())
    }

    function focusField() {
        field.forceActiveFocus()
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
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                // Mirrored to the right: the cursor of the empty field starts where Arabic does.
                horizontalAlignment: TextInput.AlignLeft
                // Room for the search icon at the start and the clear button at the end.
                leftPadding: mirrored ? 40 : 36
                rightPadding: mirrored ? 36 : 40
                onAccepted: pane.runSearch()

                background: Rectangle {
                    radius: 6
                    color: "white"
                    border.width: field.activeFocus ? 2 : 1
                    border.color: field.activeFocus ? Material.color(Material.Blue) : "#BDBDBD"
                }

                IconImage {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/qt/qml/Tessel/assets/icons/search.svg"
                    sourceSize.width: 20
                    sourceSize.height: 20
                    color: "#757575"
                }

                ToolButton {
                    objectName: "searchClearButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    padding: 6
                    focusPolicy: Qt.NoFocus
                    icon.source: "qrc:/qt/qml/Tessel/assets/icons/clear.svg"
                    icon.color: "#757575"
                    icon.width: 18
                    icon.height: 18
                    onClicked: {
                        field.clear()
                        if (pane.search)
                            pane.search.searchAsync("")
                        field.forceActiveFocus()
                    }
                }
            }

            RoundButton {
                objectName: "searchButton"
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 8
                highlighted: true
                focusPolicy: Qt.NoFocus
                icon.source: "qrc:/qt/qml/Tessel/assets/icons/search.svg"
                icon.color: "white"
                ToolTip.visible: hovered
                ToolTip.delay: 400
                ToolTip.text: "بحث"
                onClicked: pane.runSearch()
            }
        }

        Item {
            id: results
            Layout.fillWidth: true
            Layout.fillHeight: true

            readonly property bool loading: pane.search !== null && pane.search.isLoading
            readonly property string errorText: pane.search ? pane.search.error : ""
            readonly property var members: pane.search ? pane.search.members : []
            readonly property string state_: loading ? "loading"
                                                     : errorText.length > 0 ? "error"
                                                     : members.length === 0 ? "empty" : "list"

            BusyIndicator {
                objectName: "searchBusy"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -pane.bottomInset / 2
                running: results.state_ === "loading"
                visible: running
            }

            ColumnLayout {
                objectName: "searchError"
                visible: results.state_ === "error"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -pane.bottomInset / 2
                width: parent.width - 48
                spacing: 8

                IconImage {
                    Layout.alignment: Qt.AlignHCenter
                    source: "qrc:/qt/qml/Tessel/assets/icons/error.svg"
                    sourceSize.width: 56
                    sourceSize.height: 56
                    color: "#D32F2F"
                }
                Label {
                    objectName: "searchErrorText"
                    Layout.fillWidth: true
                    text: results.errorText
                    color: "#D32F2F"
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            Label {
                objectName: "searchEmpty"
                visible: results.state_ === "empty"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -pane.bottomInset / 2
                text: "لا توجد نتائج"
                color: "#757575"
                font.pixelSize: 15
            }

            ListView {
                id: list
                objectName: "memberList"
                anchors.fill: parent
                visible: results.state_ === "list"
                clip: true
                model: results.members
                bottomMargin: pane.bottomInset
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { }

                delegate: MemberRow {
                    required property var modelData
                    required property int index

                    objectName: "memberRow" + index
                    width: ListView.view.width
                    title: modelData.fullName
                    subtitle: modelData.groupNameAr !== undefined && modelData.groupNameAr !== null ? modelData.groupNameAr
                            : modelData.groupName !== undefined && modelData.groupName !== null ? modelData.groupName
                            : "بدون مجموعة"
                    selected: pane.search !== null && pane.search.selectedMember !== undefined
                              && pane.search.selectedMember.id === modelData.id
                    // Read the token here so the address follows it when it arrives.
                    photoSource: pane.search !== null && pane.search.token !== undefined
                                 ? pane.search.thumbnailUrl(modelData.id) : ""
                    initial: modelData.fName.length > 0 ? modelData.fName.charAt(0) : ""
                    onClicked: pane.search.selectMember(modelData)
                }
            }
        }
    }
}
